/*
 * Reads the collector settings of the audit sinks: syslog addresses, HTTP collector addresses and
 * PEM certificate bundles. Unusable input gives an empty result or a count of zero instead of an
 * exception.
 */
#include "audit/sink_address.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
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
  // The brackets only separate an IPv6 address from the port: "[::1]" becomes "::1".
  if (t.host.front() == '[') t.host = t.host.substr(1, t.host.size() - 2);
  // The pattern allows at most five digits, so stoi cannot overflow; 99999 is refused by the range
  // check.
  t.port = std::stoi(m[3].str());
  if (t.port < 1 || t.port > 65535) return std::nullopt;
  return t;
}

std::optional<WebAddress> parse_hec_url(const std::string& url) {
  auto a = parse_web_address(url);
  if (a && (a->target.empty() || a->target == "/")) a->target = "/services/collector/event";
  return a;
}

int add_pem_certificates(const std::string& pem, X509_STORE* store) {
  if (pem.empty() || pem.size() > (1u << 24)) return 0;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  int found = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    // Without a store each readable certificate counts; with one, only those it accepts.
    found += !store || X509_STORE_add_cert(store, cert) == 1;
    X509_free(cert);
  }
  ERR_clear_error();  // the end of the bundle reads as an error
  return found;
}

bool holds_pem_certificate(const std::string& pem) { return add_pem_certificates(pem) > 0; }

}  // namespace vesk::audit
