/*
 * Probes an https server's certificate, reports what is wrong with it, and keeps the certificates
 * a person accepted in a JSON file under the data directory. Page commands enter through call(),
 * which turns the address into an endpoint and answers with JSON or a refusal. Trusting needs a
 * report from inspect(), which makes a TLS handshake and adds what is already stored for that
 * endpoint; trust() then writes the entry and hands host and PEM to the registered callback. One
 * mutex guards both file and callback, and the *_locked helpers expect the caller to hold it.
 */
#include "cert_trust.h"

#include <array>
#include <memory>
#include <stdexcept>

#include "fs_scope.h"
#include "store.h"

namespace brivan {

using nlohmann::json;

namespace {

// Deleter that drops one GObject reference, so a Ref must be given a reference it owns; a borrowed
// pointer needs g_object_ref first.
template <typename T>
struct Unref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

// Takes ownership of a GLib-allocated string and frees it; null becomes an empty string.
std::string take_string(gchar* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Consumes the caller's reference to t, so pass only a GDateTime you own. Null gives an empty
// string.
std::string iso_time(GDateTime* t) {
  if (!t) return "";
  GDateTime* utc = g_date_time_to_utc(t);
  std::string out = take_string(g_date_time_format(utc, "%Y-%m-%dT%H:%M:%SZ"));
  g_date_time_unref(utc);
  g_date_time_unref(t);
  return out;
}

std::string now_iso() { return iso_time(g_date_time_new_now_utc()); }

std::string text_of(const json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Key of the entry in the stored file, so a change of format would orphan existing entries. An
// IPv6 host gets brackets to keep its colons apart from the port: "::1" with 8443 gives
// "[::1]:8443".
std::string TlsEndpoint::key() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<TlsEndpoint> tls_endpoint(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  std::optional<TlsEndpoint> out;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host) {
    const int port = g_uri_get_port(uri);
    out = TlsEndpoint{take_string(g_ascii_strdown(host, -1)), port > 0 ? port : 443};
  }
  // scheme and host point into uri, so it may be released only after the host has been copied.
  g_uri_unref(uri);
  return out;
}

std::vector<std::string> certificate_problems(GTlsCertificateFlags flags) {
  // The table fixes the order of the result whatever the bit values: expired together with an
  // unknown authority gives {"expired", "unknown_authority"}. No flags give an empty list.
  static constexpr std::pair<GTlsCertificateFlags, const char*> kOrder[] = {
      {G_TLS_CERTIFICATE_REVOKED, "revoked"},
      {G_TLS_CERTIFICATE_EXPIRED, "expired"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not_yet_valid"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "name_mismatch"},
      {G_TLS_CERTIFICATE_INSECURE, "insecure"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "other"},
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown_authority"},
  };
  std::vector<std::string> out;
  for (const auto& [flag, name] : kOrder)
    if (flags & flag) out.emplace_back(name);
  return out;
}

// Upper-case hex pairs joined by colons: 32 bytes make 64 digits and 31 colons, 95 characters.
// trust() compares this text exactly, so the format must stay the same on both sides.
std::string sha256_fingerprint(const unsigned char* data, std::size_t size) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, data, static_cast<gssize>(size));
  std::array<guint8, 32> digest{};
  gsize len = digest.size();
  g_checksum_get_digest(sum, digest.data(), &len);
  g_checksum_free(sum);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (gsize i = 0; i < len; ++i) {
    if (i) out += ':';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

CertificateInfo describe_certificate(GTlsCertificate* cert) {
  CertificateInfo info;
  gchar* pem = nullptr;
  GByteArray* der = nullptr;
  // g_object_get hands out its own copy or reference of each property, hence the release of both
  // below.
  g_object_get(cert, "certificate-pem", &pem, "certificate", &der, nullptr);
  info.pem = take_string(pem);
  // Without DER bytes the fingerprint stays empty, and stored() treats an entry with an empty
  // fingerprint as absent.
  if (der) {
    info.sha256 = sha256_fingerprint(der->data, der->len);
    g_byte_array_unref(der);
  }
  info.subject = take_string(g_tls_certificate_get_subject_name(cert));
  info.issuer = take_string(g_tls_certificate_get_issuer_name(cert));
  info.not_before = iso_time(g_tls_certificate_get_not_valid_before(cert));
  info.not_after = iso_time(g_tls_certificate_get_not_valid_after(cert));
  return info;
}

// Leaves the PEM out; trust() adds it itself when it builds the entry for the file.
json CertificateInfo::to_json() const {
  return {{"subject", subject}, {"issuer", issuer}, {"not_before", not_before}, {"not_after", not_after},
          {"sha256", sha256}};
}

// Fields that are missing or not strings become empty instead of throwing, so a damaged entry can
// still be read.
CertificateInfo CertificateInfo::from_json(const json& j) {
  return {text_of(j, "pem"),       text_of(j, "subject"),   text_of(j, "issuer"),
          text_of(j, "not_before"), text_of(j, "not_after"), text_of(j, "sha256")};
}

json CertificateReport::to_json() const {
  return {
      {"host", endpoint.host},
      {"port", endpoint.port},
      {"problems", problems},
      {"trustable", trustable()},
      {"trusted", trusted()},
      {"changed", changed()},
      {"certificate", presented.to_json()},
      {"previous", changed() ? stored->to_json() : json(nullptr)},
  };
}

CertTrust::CertTrust(std::filesystem::path data_dir) : dir_(std::move(data_dir)) {}

bool CertTrust::handles(const std::string& command) {
  return command == "tls_inspect" || command == "tls_trust" || command == "tls_forget" || command == "tls_stored";
}

void CertTrust::set_apply(Apply apply) {
  std::lock_guard lock(mutex_);
  apply_ = std::move(apply);
}

json CertTrust::read_locked() {
  const auto file = dir_ / kFileName;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return json::object();
  // An unreadable file trusts nothing; it is replaced at the next change.
  json all = json::parse(read_regular_file(file.string()), nullptr, false);
  return all.is_object() ? all : json::object();
}

void CertTrust::write_locked(const json& all) {
  prepare_data_dir(dir_);
  replace_file((dir_ / kFileName).string(), all.dump(2) + "\n", 0600, true);
}

// Skips entries lacking a host or PEM. The port is not passed on, so one host trusted on two ports
// yields two pairs.
std::vector<std::pair<std::string, std::string>> CertTrust::stored_for_engine() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> out;
  try {
    const json all = read_locked();
    for (const auto& entry : all) {
      if (!entry.is_object()) continue;
      const std::string host = text_of(entry, "host"), pem = text_of(entry, "pem");
      if (!host.empty() && !pem.empty()) out.emplace_back(host, pem);
    }
  } catch (const std::exception&) {
    // Nothing readable is nothing trusted.
  }
  return out;
}

std::optional<CertificateInfo> CertTrust::stored(const TlsEndpoint& endpoint) {
  std::lock_guard lock(mutex_);
  const json all = read_locked();
  auto it = all.find(endpoint.key());
  if (it == all.end() || !it->is_object()) return std::nullopt;
  CertificateInfo info = CertificateInfo::from_json(*it);
  if (info.sha256.empty()) return std::nullopt;
  return info;
}

bool CertTrust::forget(const TlsEndpoint& endpoint) {
  std::lock_guard lock(mutex_);
  json all = read_locked();
  // Nothing erased means the file is left untouched and the caller gets false.
  if (all.erase(endpoint.key()) == 0) return false;
  write_locked(all);
  return true;
}

// Both checks come before the file is touched. The fingerprint is the one the caller agreed to; if
// the server has switched certificates since, it no longer matches and the call throws.
void CertTrust::trust(const CertificateReport& report, const std::string& fingerprint) {
  if (fingerprint != report.presented.sha256)
    throw std::runtime_error("the server now presents another certificate than the one shown");
  if (!report.trustable()) throw std::runtime_error("this certificate cannot be trusted");
  Apply apply;
  {
    // Reading, changing and writing happen under one lock; otherwise two concurrent changes could
    // each write back a copy lacking the other's entry.
    std::lock_guard lock(mutex_);
    json all = read_locked();
    json entry = report.presented.to_json();
    entry["pem"] = report.presented.pem;
    entry["host"] = report.endpoint.host;
    entry["port"] = report.endpoint.port;
    entry["trusted_at"] = now_iso();
    all[report.endpoint.key()] = std::move(entry);
    write_locked(all);
    apply = apply_;
  }
  // Runs on a copy after the lock is released, so the callback can use this object without
  // blocking on the mutex, and only once the write has returned without throwing.
  if (apply) apply(report.endpoint.host, report.presented.pem);
}

CertificateReport CertTrust::inspect(const TlsEndpoint& endpoint, int timeout_seconds) {
  // Serves twice: as the address to connect to and as the identity the certificate's name is
  // checked against.
  Ref<GSocketConnectable> address(g_network_address_new(endpoint.host.c_str(), static_cast<guint16>(endpoint.port)));
  Ref<GSocketClient> client(g_socket_client_new());
  g_socket_client_set_timeout(client.get(), static_cast<guint>(timeout_seconds));
  GError* error = nullptr;
  Ref<GSocketConnection> plain(g_socket_client_connect(client.get(), address.get(), nullptr, &error));
  // Always throws, so the code after a failed check can rely on its pointer. The message is copied
  // before the error is freed.
  auto fail = [&error](const char* what) {
    std::string why = std::string(what) + ": " + (error ? error->message : "unknown error");
    g_clear_error(&error);
    throw std::runtime_error(why);
  };
  if (!plain) fail("cannot connect");
  Ref<GIOStream> tls(g_tls_client_connection_new(G_IO_STREAM(plain.get()), address.get(), &error));
  if (!tls) fail("cannot start TLS");

  // The handshake runs against the system's trust store (the connection's default database).
  struct Seen {
    GTlsCertificate* cert = nullptr;
    GTlsCertificateFlags errors = GTlsCertificateFlags(0);
  } seen;
  g_signal_connect(tls.get(), "accept-certificate",
                   G_CALLBACK(+[](GTlsConnection*, GTlsCertificate* cert, GTlsCertificateFlags errors, gpointer data) {
                     auto* s = static_cast<Seen*>(data);
                     // The signal may fire more than once; only the last certificate is kept, with
                     // a reference of its own because the argument is borrowed.
                     if (s->cert) g_object_unref(s->cert);
                     s->cert = G_TLS_CERTIFICATE(g_object_ref(cert));
                     s->errors = errors;
                     // FALSE refuses the certificate, so a handshake with problems fails and the
                     // branch below builds the report from what was captured.
                     return FALSE;
                   }),
                   &seen);
  const bool ok = g_tls_connection_handshake(G_TLS_CONNECTION(tls.get()), nullptr, &error);
  // Takes over the reference held in seen, so it is released on every path, exceptions included.
  Ref<GTlsCertificate> cert(seen.cert);
  GTlsCertificateFlags flags = seen.errors;
  if (ok) {
    g_clear_error(&error);
    GTlsCertificate* peer = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(tls.get()));
    if (!peer) throw std::runtime_error("the server presented no certificate");
    cert.reset(G_TLS_CERTIFICATE(g_object_ref(peer)));
    // The handler never overrides a problem, so a completed handshake means there is none to
    // report.
    flags = GTlsCertificateFlags(0);
    g_io_stream_close(tls.get(), nullptr, nullptr);
  } else {
    // No captured certificate means the handshake failed for another reason, such as a server that
    // does not speak TLS; there is nothing to describe.
    if (!cert) fail("no TLS handshake");
    g_clear_error(&error);
    // The TLS stack stops at its first reason: a certificate of an unknown authority is also checked
    // for its dates and name, so that an expired or misnamed one is never offered for trust.
    flags = GTlsCertificateFlags(
        flags | (g_tls_certificate_verify(cert.get(), address.get(), nullptr) &
                 (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_BAD_IDENTITY)));
  }
  // stored() takes the mutex only here, after the network work, so a slow server does not hold up
  // other users of the file.
  CertificateReport report{endpoint, describe_certificate(cert.get()), certificate_problems(flags), stored(endpoint)};
  return report;
}

// Exceptions from the helpers become refusals here, so the page sees their text as the reason. The
// url argument is read first, whatever the command.
BridgeReply CertTrust::call(const BridgeRequest& r) {
  try {
    const auto endpoint = tls_endpoint(string_arg(r, "url"));
    if (!endpoint) return BridgeReply::fail("not an https address");
    if (r.command == "tls_inspect") return BridgeReply::json(inspect(*endpoint).to_json());
    if (r.command == "tls_trust") {
      // Checked against what the server presents now, not against what the page says it saw.
      const CertificateReport report = inspect(*endpoint);
      trust(report, string_arg(r, "sha256"));
      return BridgeReply::json(report.presented.to_json());
    }
    if (r.command == "tls_forget") return BridgeReply::json(forget(*endpoint));
    if (r.command == "tls_stored") {
      auto info = stored(*endpoint);
      return BridgeReply::json(info ? info->to_json() : json(nullptr));
    }
  } catch (const json::exception& ex) {
    // json::exception derives from std::exception, so its handler has to come first to add the
    // command name.
    return BridgeReply::fail(std::string("invalid arguments for ") + r.command + ": " + ex.what());
  } catch (const std::exception& ex) {
    return BridgeReply::fail(ex.what());
  }
  return BridgeReply::fail("unknown command " + r.command, 404);
}

}  // namespace brivan
