// Linked into every target that runs the server: the fuzzer, signed in as the administrator, can point
// model endpoints, sign-in providers, directories, shares and audit collectors at any address. Outside
// loopback, and name lookups anywhere, are refused here, for the server and the libraries it uses alike
// (the program's own definitions win over the C library's).
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool allowed(const sockaddr* addr) {
  if (!addr) return true;  // a connected socket: checked when it was connected
  if (addr->sa_family == AF_UNIX) return true;
  if (addr->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127 && ntohs(in->sin_port) != 53;
  }
  if (addr->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) && ntohs(in6->sin6_port) != 53;
  }
  return false;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* addr, socklen_t len) {
  static auto next = real<int (*)(int, const sockaddr*, socklen_t)>("connect");
  if (!allowed(addr)) {
    errno = ENETUNREACH;
    return -1;
  }
  return next(fd, addr, len);
}

extern "C" ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* addr, socklen_t len) {
  static auto next = real<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  if (!allowed(addr)) {
    errno = ENETUNREACH;
    return -1;
  }
  return next(fd, buf, n, flags, addr, len);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
  static auto next = real<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
  if (msg && !allowed(static_cast<const sockaddr*>(msg->msg_name))) {
    errno = ENETUNREACH;
    return -1;
  }
  return next(fd, msg, flags);
}

extern "C" int sendmmsg(int fd, mmsghdr* msgs, unsigned int count, int flags) {
  static auto next = real<int (*)(int, mmsghdr*, unsigned int, int)>("sendmmsg");
  for (unsigned int i = 0; i < count; ++i)
    if (!allowed(static_cast<const sockaddr*>(msgs[i].msg_hdr.msg_name))) {
      errno = ENETUNREACH;
      return -1;
    }
  return next(fd, msgs, count, flags);
}
