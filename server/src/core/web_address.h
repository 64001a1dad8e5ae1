#pragma once
#include <optional>
#include <string>

namespace vesk {

// An http:// or https:// address as a client connects to it. Only what a connection needs is accepted:
// no user name or password in it, no fragment, a port of 1-65535 when one is given.
struct WebAddress {
  bool tls = false;
  std::string host;    // without the brackets of an IPv6 literal
  int port = 0;        // the scheme's port when the address names none
  std::string target;  // path and query as written ("" when there is none)
  // The Host header's value: the host, bracketed when it is an IPv6 literal, with a port that is not the default.
  std::string authority() const;
};
std::optional<WebAddress> parse_web_address(const std::string& url);

}  // namespace vesk
