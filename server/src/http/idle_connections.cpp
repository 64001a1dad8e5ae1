/*
 * Holds open sockets between requests and lets one thread wait on them all through epoll. A parked
 * socket leaves in one of three ways: it becomes readable and goes to the resume callback, its
 * time runs out and it is closed, or stopping closes it. The map of parked sockets and the stop
 * flag are shared between the callers and the watching thread under one mutex.
 */
#include "http/idle_connections.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vesk {
namespace {

// How often connections silent past their time are looked for; closing one a little late costs nothing.
constexpr int kSweepMs = 250;

void close_connection(int sock) {
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

}  // namespace

IdleConnections::IdleConnections(Resume resume) : resume_(std::move(resume)) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || wake_ < 0) {
    if (epoll_ >= 0) close(epoll_);
    if (wake_ >= 0) close(wake_);
    throw std::runtime_error("cannot watch idle connections");
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  // Started last, since the thread uses both descriptors at once.
  thread_ = std::thread([this] { watch(); });
}

IdleConnections::~IdleConnections() {
  // The thread must have ended before the descriptors it waits on are closed.
  stop();
  close(epoll_);
  close(wake_);
}

void IdleConnections::park(int sock, size_t requests_left, std::chrono::steady_clock::duration timeout) {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    close_connection(sock);
    return;
  }
  // Recorded before epoll learns of the socket, and under the lock, so an event arriving at once
  // still finds its entry.
  parked_[sock] = {requests_left, std::chrono::steady_clock::now() + timeout};
  // Level-triggered: what the client sent before this call is reported too.
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.fd = sock;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, sock, &ev) != 0) {
    parked_.erase(sock);
    close_connection(sock);
  }
}

void IdleConnections::stop() {
  {
    std::lock_guard lock(mutex_);
    // A repeated call, such as the destructor's after an explicit stop, ends here.
    if (stopped_) return;
    stopped_ = true;
  }
  // The lock is released by now because the watcher needs it to see the flag before it can be
  // joined. For the same reason stop must not be called from the resume callback, which runs on
  // that thread.
  uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  for (auto& [sock, parked] : parked_) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, sock, nullptr);
    close_connection(sock);
  }
  parked_.clear();
}

void IdleConnections::watch() {
  std::vector<epoll_event> events(256);
  auto next_sweep = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSweepMs);
  for (;;) {
    int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), kSweepMs);
    if (n < 0 && errno != EINTR) return;
    std::vector<std::pair<int, size_t>> ready;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      for (int i = 0; i < n; ++i) {
        int sock = events[i].data.fd;
        if (sock == wake_) continue;
        auto it = parked_.find(sock);
        if (it == parked_.end()) continue;
        // Unregistered before it is handed on, so that the same socket can be parked again later;
        // adding one still registered would fail.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, sock, nullptr);
        ready.emplace_back(sock, it->second.requests_left);
        parked_.erase(it);
      }
    }
    // Runs without the mutex, so the callback may call park, which takes it.
    for (auto [sock, left] : ready) resume_(sock, left);
    // Expired connections are closed only after this round's events are handed on, so a number closed
    // here and reused by a new connection cannot be mistaken for one of them.
    auto now = std::chrono::steady_clock::now();
    // Checked by the clock, as events can end the wait early. With a sweep due at 250 ms, an event
    // at 240 skips it and the next wait may last until 490, so closing can lag by nearly two
    // intervals.
    if (now >= next_sweep) {
      close_expired(now);
      next_sweep = now + std::chrono::milliseconds(kSweepMs);
    }
  }
}

void IdleConnections::close_expired(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  for (auto it = parked_.begin(); it != parked_.end();) {
    if (it->second.until > now) {
      ++it;
      continue;
    }
    epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
    close_connection(it->first);
    it = parked_.erase(it);
  }
}

}  // namespace vesk
