#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vesk {

// Connections kept alive between two requests. One thread watches them all, so a client that keeps
// its connection open without sending holds no worker: workers are for requests being answered, and
// streamed answers need them for their whole length.
class IdleConnections {
 public:
  // Called on the watching thread when a parked connection has something to read (a request, or its
  // end); `requests_left` is what was handed to `park`. The connection is the callee's from then on.
  using Resume = std::function<void(int sock, size_t requests_left)>;

  explicit IdleConnections(Resume resume);
  ~IdleConnections();
  IdleConnections(const IdleConnections&) = delete;
  IdleConnections& operator=(const IdleConnections&) = delete;

  // Takes the connection until its client sends again or stays silent for `timeout`, when it is closed.
  // After stop() the connection is closed at once.
  void park(int sock, size_t requests_left, std::chrono::steady_clock::duration timeout);
  // Closes every parked connection and ends the watching thread.
  void stop();

 private:
  struct Parked {
    size_t requests_left;
    std::chrono::steady_clock::time_point until;
  };
  void watch();
  void close_expired(std::chrono::steady_clock::time_point now);

  Resume resume_;
  int epoll_ = -1;
  int wake_ = -1;  // an eventfd that ends the wait when stopping
  std::mutex mutex_;
  std::map<int, Parked> parked_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace vesk
