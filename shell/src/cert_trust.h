#pragma once
#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge.h"

namespace brivan {

// An https address's host (brackets of an IPv6 literal removed) and port.
struct TlsEndpoint {
  std::string host;
  int port = 443;
  // "host:port" ("[::1]:8443" for IPv6), the key of a trusted certificate.
  std::string key() const;
};

// The endpoint of an "https://" address; nothing for any other address.
std::optional<TlsEndpoint> tls_endpoint(const std::string& url);

// The problems of a certificate, as the page names them: "unknown_authority", "expired",
// "not_yet_valid", "name_mismatch", "revoked", "insecure", "other" (most serious first).
std::vector<std::string> certificate_problems(GTlsCertificateFlags flags);

// What a person needs to recognise a certificate.
struct CertificateInfo {
  std::string pem;
  std::string subject;
  std::string issuer;
  std::string not_before;  // ISO 8601, UTC
  std::string not_after;
  std::string sha256;  // of the DER bytes, upper-case hex pairs joined by ':'
  nlohmann::json to_json() const;
  static CertificateInfo from_json(const nlohmann::json& j);
};

CertificateInfo describe_certificate(GTlsCertificate* cert);
std::string sha256_fingerprint(const unsigned char* data, std::size_t size);

// What the connect screen is told about a server's certificate.
struct CertificateReport {
  TlsEndpoint endpoint;
  CertificateInfo presented;
  std::vector<std::string> problems;
  std::optional<CertificateInfo> stored;  // the certificate trusted for this endpoint before

  // The one case a person may settle: an authority this machine does not know, nothing else.
  bool trustable() const { return problems.size() == 1 && problems[0] == "unknown_authority"; }
  bool trusted() const { return stored && stored->sha256 == presented.sha256; }
  bool changed() const { return stored && stored->sha256 != presented.sha256; }
  nlohmann::json to_json() const;
};

// Certificates a person chose to trust, one per server (host and port), kept in a private file of
// the shell that the page's key-value store cannot reach. Handshakes are made here, against the
// system's trust store, so the page never decides on its own what is trusted. Thread-safe.
class CertTrust {
 public:
  static constexpr const char* kFileName = "trusted-certificates.json";
  // Makes the web engine accept a certificate for a host (called on the shell's main thread).
  using Apply = std::function<void(const std::string& host, const std::string& pem)>;

  explicit CertTrust(std::filesystem::path data_dir);

  static bool handles(const std::string& command);
  BridgeReply call(const BridgeRequest& request);

  // Every stored certificate, as host and PEM, for the web engine at start-up.
  std::vector<std::pair<std::string, std::string>> stored_for_engine();
  void set_apply(Apply apply);

  // The handshake with the server and what came of it. Throws std::runtime_error when no TLS
  // handshake could be made at all (nothing listens, not a TLS server).
  CertificateReport inspect(const TlsEndpoint& endpoint, int timeout_seconds = 8);
  // Keeps `report`'s certificate for its endpoint when the person saw this very certificate
  // (`fingerprint`) and it is trustable; throws with the reason otherwise.
  void trust(const CertificateReport& report, const std::string& fingerprint);
  bool forget(const TlsEndpoint& endpoint);
  std::optional<CertificateInfo> stored(const TlsEndpoint& endpoint);

 private:
  nlohmann::json read_locked();
  void write_locked(const nlohmann::json& all);

  std::filesystem::path dir_;
  std::mutex mutex_;
  Apply apply_;
};

}  // namespace brivan
