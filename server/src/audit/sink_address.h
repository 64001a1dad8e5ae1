#pragma once
#include <optional>
#include <string>

#include "core/web_address.h"

struct x509_store_st;

namespace vesk::audit {

// The collector addresses of the two sinks, read the same way wherever they are used: when the settings
// are saved (an address that cannot work is refused there), when entries are delivered and when a test
// event is sent.

// A syslog collector: "udp://host:port", "tcp://host:port" or "tls://host:port".
struct SyslogTarget {
  std::string scheme, host;
  int port = 0;
};
std::optional<SyslogTarget> parse_syslog_url(const std::string& url);
inline constexpr const char* kSyslogUrlRule =
    "Enter a tcp://, udp:// or tls:// address with a port, for example tls://10.0.0.9:6514, or leave the field empty";

// An HTTP Event Collector: an http:// or https:// address; without a path, the collector's usual one.
std::optional<WebAddress> parse_hec_url(const std::string& url);
inline constexpr const char* kHecUrlRule = "Enter an http:// or https:// address, or leave the field empty";

// The collector CA setting: a PEM bundle of at least one certificate. Adds them to `store` (when given)
// and answers how many there were.
int add_pem_certificates(const std::string& pem, x509_store_st* store = nullptr);
bool holds_pem_certificate(const std::string& pem);
inline constexpr const char* kCollectorCaRule =
    "Paste one or more PEM certificates (-----BEGIN CERTIFICATE-----), or leave the field empty";

}  // namespace vesk::audit
