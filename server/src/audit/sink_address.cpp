#include "audit/sink_address.h"

#include <regex>

namespace vesk::audit {

std::optional<SyslogTarget> parse_syslog_url(const std::string& url) {
  static const std::regex re(R"(^\s*(udp|tcp|tls)://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+):([0-9]{1,5})/?\s*$)", std::regex::icase);
  std::smatch m;
  if (url.size() > 4096 || !std::regex_match(url, m, re)) return std::nullopt;
  SyslogTarget t;
  t.scheme = m[1].str();
  for (auto& ch : t.scheme) ch = static_cast<char>(std::tolower(ch));
  t.host = m[2].str();
  if (t.host.front() == '[') t.host = t.host.substr(1, t.host.size() - 2);
  t.port = std::stoi(m[3].str());
  if (t.port < 1 || t.port > 65535) return std::nullopt;
  return t;
}

std::optional<WebAddress> parse_hec_url(const std::string& url) {
  auto a = parse_web_address(url);
  if (a && (a->target.empty() || a->target == "/")) a->target = "/services/collector/event";
  return a;
}

}  // namespace vesk::audit
