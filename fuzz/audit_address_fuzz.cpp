// The audit collector's address as an administrator types it, and the syslog messages and collector
// events written for any entry. An address that is read must name a host and a usable port and read the
// same once written back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "audit/delivery.h"

using namespace vesk;
using namespace vesk::audit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string url = in.ConsumeRandomLengthString(256);
  if (auto t = parse_syslog_url(url)) {
    if (t->host.empty() || t->port < 1 || t->port > 65535) __builtin_trap();
    if (t->scheme != "udp" && t->scheme != "tcp" && t->scheme != "tls") __builtin_trap();
    std::string host = t->host.find(':') != std::string::npos ? "[" + t->host + "]" : t->host;
    auto again = parse_syslog_url(t->scheme + "://" + host + ":" + std::to_string(t->port));
    if (!again || again->host != t->host || again->port != t->port) __builtin_trap();
  }
  // Shaped as the log gives entries: every field present, the server's own ones texts, the user's holding
  // anything.
  auto text = [&] { return in.ConsumeRandomLengthString(64); };
  json entry = {{"id", text()}, {"ts", text()}, {"kind", text()}, {"summary", text()}, {"hash", text()},
                {"prev_hash", text()}, {"seq", in.ConsumeIntegral<int64_t>()}};
  entry["user"] = in.ConsumeBool() ? json{{"username", text()}} : json();
  entry["details"] = json::parse(in.ConsumeRandomLengthString(256), nullptr, false);
  if (entry["details"].is_discarded()) entry["details"] = json::object();
  std::string format = in.ConsumeBool() ? "cef" : "rfc5424";
  // Frames are counted in octets, so a message may hold any bytes; its header must stand as written.
  std::string message = syslog_message(entry, format, "host-1");
  if (message.rfind("<108>1 ", 0) != 0 && message.rfind("<110>1 ", 0) != 0) __builtin_trap();
  (void)hec_event(entry, "host-1").dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
