/*
 * Splits an http or https address into what a connection needs and rebuilds the Host value from
 * it, keeping IPv6 brackets out of the stored host in between.
 */
#include "core/web_address.h"

#include <regex>

namespace vesk {

std::optional<WebAddress> parse_web_address(const std::string& url) {
  static const std::regex re(R"(^\s*(https?)://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(?::([0-9]{1,5}))?(/[^#\s]*)?\s*$)",
                             std::regex::icase);
  std::smatch m;
  if (url.size() > 4096 || !std::regex_match(url, m, re)) return std::nullopt;
  WebAddress a;
  a.tls = m[1].length() == 5;
  a.host = m[2].str();
  if (a.host.front() == '[') a.host = a.host.substr(1, a.host.size() - 2);
  // A port has at most five digits here, so stoi cannot overflow; 99999 parses and is refused
  // below.
  a.port = m[3].matched ? std::stoi(m[3].str()) : a.tls ? 443 : 80;
  if (a.port < 1 || a.port > 65535) return std::nullopt;
  a.target = m[4].str();
  return a;
}

std::string WebAddress::authority() const {
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != (tls ? 443 : 80)) out += ":" + std::to_string(port);
  return out;
}

}  // namespace vesk
