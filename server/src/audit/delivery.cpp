#include "audit/delivery.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>

#include "admin/settings_store.h"
#include "audit/audit_log.h"
#include "core/services.h"

namespace vesk::audit {
namespace {

constexpr int kSendTimeoutMs = 5000;
constexpr int kBatch = 200;
constexpr int kFacilityLogAudit = 13;  // RFC 5424 facility "log audit"

std::string host_name() {
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "-";
  std::string h = buf;
  for (auto& ch : h)
    if (ch <= 32 || ch >= 127) ch = '-';
  return h.substr(0, 255);
}

// SD-PARAM values escape '"', '\' and ']' (RFC 5424 section 6.3.3).
std::string sd_escape(const std::string& v) {
  std::string out;
  for (char ch : v) {
    if (ch == '"' || ch == '\\' || ch == ']') out += '\\';
    out += ch;
  }
  return out;
}

// CEF header fields escape '|' and '\'; extension values escape '=' and '\' and carry no line breaks.
std::string cef_header(const std::string& v) {
  std::string out;
  for (char ch : v) {
    if (ch == '|' || ch == '\\') out += '\\';
    out += ch == '\n' || ch == '\r' ? ' ' : ch;
  }
  return out;
}
std::string cef_value(const std::string& v) {
  std::string out;
  for (char ch : v) {
    if (ch == '=' || ch == '\\') out += '\\';
    if (ch == '\n' || ch == '\r') out += "\\n";
    else out += ch;
  }
  return out;
}

std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The chain's head when the entry went out ({seq, hash}, or null): a collector that keeps it can later ask
// verification whether the log still reaches it.
json head_of(const json& entry) {
  auto it = entry.find("head");
  return it != entry.end() && it->is_object() ? *it : json(nullptr);
}

std::string username_of(const json& entry) {
  return entry.contains("user") && entry["user"].is_object() ? str(entry["user"], "username") : std::string();
}

int socket_to(const SyslogTarget& t, int type, int timeout_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = type;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(t.host.c_str(), std::to_string(t.port).c_str(), &hints, &found); rc != 0) {
    error = "Cannot resolve " + t.host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  error = "Cannot connect to " + t.host + ":" + std::to_string(t.port);
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      error.clear();
      break;
    }
    error += std::string(": ") + std::strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

bool send_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct SinkConfig {
  std::string name;    // "syslog" or "hec"
  std::string target;  // what the cursor belongs to: a new address starts from the entries written after it
  std::string format, token, ca;
};

std::string tls_error(const std::string& what) {
  unsigned long code = ERR_get_error();
  char buf[256] = {0};
  if (code) ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return what + (code ? std::string(": ") + buf : std::string());
}

// RFC 5425: syslog over TLS, octet-counted frames. The collector's certificate must chain to the given
// PEM bundle (or the system's trust store) and name the host.
std::string send_tls(int fd, const SyslogTarget& t, const std::vector<std::string>& frames, const std::string& ca) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!ctx) return tls_error("Cannot start TLS");
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  if (ca.empty()) {
    SSL_CTX_set_default_verify_paths(ctx.get());
  } else {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(ca.data(), static_cast<int>(ca.size())), BIO_free);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx.get());
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
      added += X509_STORE_add_cert(store, cert) == 1;
      X509_free(cert);
    }
    ERR_clear_error();
    if (added == 0) return "The collector CA certificate holds no PEM certificate";
  }
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
  if (!ssl) return tls_error("Cannot start TLS");
  SSL_set_fd(ssl.get(), fd);
  SSL_set_tlsext_host_name(ssl.get(), t.host.c_str());
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
  if (X509_VERIFY_PARAM_set1_ip_asc(param, t.host.c_str()) != 1) {
    ERR_clear_error();
    X509_VERIFY_PARAM_set1_host(param, t.host.c_str(), 0);
  }
  if (SSL_connect(ssl.get()) != 1) {
    long verify = SSL_get_verify_result(ssl.get());
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return std::string("The collector's certificate is not trusted: ") + X509_verify_cert_error_string(verify);
    }
    return tls_error("TLS handshake with " + t.host + " failed");
  }
  for (const auto& f : frames) {
    size_t done = 0;
    while (done < f.size()) {
      int n = SSL_write(ssl.get(), f.data() + done, static_cast<int>(std::min<size_t>(f.size() - done, 1 << 30)));
      if (n <= 0) return tls_error("Sending to " + t.host + " failed");
      done += static_cast<size_t>(n);
    }
  }
  SSL_shutdown(ssl.get());
  return "";
}

std::vector<SinkConfig> configured(Services& s) {
  std::vector<SinkConfig> out;
  std::string syslog = setting_text(s, "audit_syslog_url");
  if (!syslog.empty())
    out.push_back({"syslog", syslog, setting_text(s, "audit_syslog_format"), "", setting_text(s, "audit_syslog_ca")});
  std::string hec = setting_text(s, "audit_hec_url");
  if (!hec.empty()) out.push_back({"hec", hec, "", setting_text(s, "audit_hec_token"), ""});
  return out;
}

// Sends entries to one collector; an error text, empty on success.
std::string send_entries(const SinkConfig& sink, const std::vector<json>& entries) {
  static const std::string host = host_name();
  if (sink.name == "syslog") {
    auto t = parse_syslog_url(sink.target);
    if (!t) return "The syslog URL is not a tcp://, udp:// or tls:// address with a port";
    std::vector<std::string> messages;
    for (const auto& e : entries) messages.push_back(syslog_message(e, sink.format, host));
    return send_syslog(*t, messages, kSendTimeoutMs, sink.ca);
  }
  std::string body;
  for (const auto& e : entries) body += hec_event(e, host).dump(-1, ' ', false, json::error_handler_t::replace);
  return send_hec(sink.target, sink.token, body, kSendTimeoutMs);
}

json sink_row(Services& s, const SinkConfig& sink) {
  auto row = s.db.one("SELECT * FROM audit_sinks WHERE name = ?", {sink.name});
  if (row && str(*row, "target") == sink.target) return *row;
  // A new collector address: it receives what is written from now on, not the whole history.
  int64_t cursor = last_seq(s);
  s.db.exec("INSERT INTO audit_sinks (name, target, cursor) VALUES (?, ?, ?) ON CONFLICT(name) DO UPDATE SET "
            "target = excluded.target, cursor = excluded.cursor, last_error = NULL",
            {sink.name, sink.target, cursor});
  return *s.db.one("SELECT * FROM audit_sinks WHERE name = ?", {sink.name});
}

}  // namespace

std::optional<SyslogTarget> parse_syslog_url(const std::string& url) {
  static const std::regex re(R"(^\s*(udp|tcp|tls)://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+):([0-9]{1,5})/?\s*$)", std::regex::icase);
  std::smatch m;
  if (!std::regex_match(url, m, re)) return std::nullopt;
  SyslogTarget t;
  t.scheme = m[1].str();
  for (auto& ch : t.scheme) ch = static_cast<char>(std::tolower(ch));
  t.host = m[2].str();
  if (t.host.front() == '[') t.host = t.host.substr(1, t.host.size() - 2);
  t.port = std::stoi(m[3].str());
  if (t.port < 1 || t.port > 65535) return std::nullopt;
  return t;
}

std::string syslog_message(const json& entry, const std::string& format, const std::string& hostname) {
  std::string kind = str(entry, "kind");
  int severity = kind == "login_failed" ? 4 : 6;  // warning for refused sign-ins, informational otherwise
  std::string header = "<" + std::to_string(kFacilityLogAudit * 8 + severity) + ">1 " + str(entry, "ts") + " " +
                       hostname + " vesk " + std::to_string(getpid()) + " " + (kind.empty() ? "-" : kind.substr(0, 32)) + " ";
  std::string user = username_of(entry);
  if (format == "cef") {
    std::string cef = "CEF:0|Vesk|Vesk|1|" + cef_header(kind) + "|" + cef_header(str(entry, "summary")) + "|" +
                      std::to_string(severity == 4 ? 5 : 3) + "|";
    cef += "rt=" + cef_value(str(entry, "ts")) + " externalId=" + cef_value(str(entry, "id"));
    if (!user.empty()) cef += " suser=" + cef_value(user);
    cef += " cs1Label=hash cs1=" + cef_value(str(entry, "hash"));
    if (json head = head_of(entry); head.is_object())
      cef += " cs2Label=head cs2=" + cef_value(std::to_string(head.value("seq", int64_t{0})) + ":" + str(head, "hash"));
    return header + "- " + cef;
  }
  std::string sd = "[vesk@32473 id=\"" + sd_escape(str(entry, "id")) + "\" seq=\"" +
                   std::to_string(entry.value("seq", int64_t{0})) + "\" hash=\"" + sd_escape(str(entry, "hash")) + "\"";
  if (!user.empty()) sd += " user=\"" + sd_escape(user) + "\"";
  sd += "]";
  // The message is the whole entry as JSON, so a collector can parse its particulars.
  json body = {{"id", entry["id"]}, {"ts", entry["ts"]}, {"user", entry["user"]}, {"kind", entry["kind"]},
               {"summary", entry["summary"]}, {"details", entry["details"]}, {"head", head_of(entry)}};
  return header + sd + " " + body.dump(-1, ' ', false, json::error_handler_t::replace);
}

json hec_event(const json& entry, const std::string& hostname) {
  double time = 0;
  if (auto ms = ms_from_iso(str(entry, "ts"))) time = static_cast<double>(*ms) / 1000.0;
  return {{"time", time}, {"host", hostname}, {"source", "vesk"}, {"sourcetype", "vesk:audit"},
          {"event", {{"id", entry["id"]}, {"ts", entry["ts"]}, {"user", entry["user"]}, {"kind", entry["kind"]},
                     {"summary", entry["summary"]}, {"details", entry["details"]}, {"hash", entry.value("hash", "")},
                     {"seq", entry.value("seq", int64_t{0})}, {"head", head_of(entry)}}}};
}

std::string send_syslog(const SyslogTarget& t, const std::vector<std::string>& messages, int timeout_ms, const std::string& ca) {
  std::string error;
  int fd = socket_to(t, t.scheme == "udp" ? SOCK_DGRAM : SOCK_STREAM, timeout_ms, error);
  if (fd < 0) return error;
  if (t.scheme == "tls") {
    std::vector<std::string> frames;
    for (const auto& m : messages) frames.push_back(std::to_string(m.size()) + " " + m);
    error = send_tls(fd, t, frames, ca);
    close(fd);
    return error;
  }
  for (const auto& m : messages) {
    // UDP: one message per datagram. TCP: octet-counting framing (RFC 6587), so messages may hold line breaks.
    std::string frame = t.scheme == "udp" ? m : std::to_string(m.size()) + " " + m;
    bool ok = t.scheme == "udp" ? ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())
                                : send_all(fd, frame);
    if (!ok) {
      error = "Sending to " + t.host + ":" + std::to_string(t.port) + " failed: " + std::strerror(errno);
      break;
    }
  }
  close(fd);
  return error;
}

std::string send_hec(const std::string& url, const std::string& token, const std::string& body, int timeout_ms) {
  static const std::regex re(R"(^\s*(https?)://([^/?#\s]+)(/[^#\s]*)?\s*$)", std::regex::icase);
  std::smatch m;
  if (!std::regex_match(url, m, re)) return "The HEC URL is not an http:// address";
  std::string scheme = m[1].str();
  for (auto& ch : scheme) ch = static_cast<char>(std::tolower(ch));
  if (scheme == "https") return "https:// collectors are not supported by this server; use http://";
  std::string path = m[3].matched && !m[3].str().empty() ? m[3].str() : "/services/collector/event";
  httplib::Client client("http://" + m[2].str());
  client.set_connection_timeout(timeout_ms / 1000, (timeout_ms % 1000) * 1000);
  client.set_read_timeout(timeout_ms / 1000, (timeout_ms % 1000) * 1000);
  client.set_write_timeout(timeout_ms / 1000, (timeout_ms % 1000) * 1000);
  client.set_follow_location(false);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Splunk " + token);
  auto res = client.Post(path, headers, body, "application/json");
  if (!res) return "Cannot reach the collector at " + m[2].str() + ": " + httplib::to_string(res.error());
  if (res->status < 200 || res->status >= 300) return "The collector answered " + std::to_string(res->status);
  return "";
}

bool deliver_pending(Services& s) {
  bool all = true;
  for (const auto& sink : configured(s)) {
    json state = sink_row(s, sink);
    int64_t cursor = state["cursor"].get<int64_t>();
    int64_t last = last_seq(s);
    while (cursor < last) {
      std::vector<json> entries;
      for (int64_t seq = cursor + 1; seq <= last && entries.size() < kBatch; ++seq)
        if (auto e = entry_at(s, seq)) entries.push_back(*e);
      std::string error = entries.empty() ? std::string() : send_entries(sink, entries);
      if (!error.empty()) {
        s.db.exec("UPDATE audit_sinks SET dropped = dropped + ?, last_error = ? WHERE name = ?",
                  {static_cast<int64_t>(entries.size()), error, sink.name});
        all = false;
        break;
      }
      int64_t next = cursor + static_cast<int64_t>(entries.size());
      if (entries.empty()) next = last;
      s.db.exec("UPDATE audit_sinks SET cursor = ?, delivered = delivered + ?, last_error = NULL WHERE name = ?",
                {next, static_cast<int64_t>(entries.size()), sink.name});
      cursor = next;
    }
  }
  return all;
}

json sink_status(Services& s) {
  auto sinks = configured(s);
  for (const auto& sink : sinks) sink_row(s, sink);
  int64_t last = last_seq(s);
  json out = json::array();
  for (const auto& row : s.db.query("SELECT * FROM audit_sinks ORDER BY name DESC")) {
    bool enabled = std::any_of(sinks.begin(), sinks.end(), [&](const SinkConfig& c) { return c.name == str(row, "name"); });
    if (!enabled) continue;
    out.push_back({{"name", row["name"]}, {"enabled", enabled}, {"delivered", row["delivered"]}, {"dropped", row["dropped"]},
                   {"pending", std::max<int64_t>(0, last - row["cursor"].get<int64_t>())}, {"last_error", row["last_error"]}});
  }
  return {{"sinks", out}};
}

json test_sinks(Services& s) {
  json results = json::array();
  json entry = {{"id", "test"}, {"seq", 0}, {"ts", s.now_iso()}, {"user", nullptr}, {"kind", "test"},
                {"summary", "Test event from Vesk"}, {"details", {{"test", true}}}, {"hash", ""}};
  for (const auto& sink : configured(s)) {
    std::string error = send_entries(sink, std::vector<json>(1, entry));
    json r = {{"name", sink.name}, {"ok", error.empty()}};
    if (!error.empty()) r["error"] = error;
    results.push_back(r);
  }
  return {{"results", results}};
}

Delivery::Delivery(Services& s) : s_(s) {}
Delivery::~Delivery() { stop(); }

void Delivery::start() {
  thread_ = std::thread([this] { loop(); });
}

void Delivery::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Delivery::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

void Delivery::loop() {
  int failures = 0;
  for (;;) {
    bool up_to_date = true;
    try {
      up_to_date = deliver_pending(s_);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error audit delivery: %s\n", e.what());
      up_to_date = false;
    }
    failures = up_to_date ? 0 : std::min(failures + 1, 6);
    // A collector that is down is tried again after 0.5 s, doubling up to 30 s; a new entry tries at once.
    auto pause = up_to_date ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(std::min(30000, 500 << failures));
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, pause, [this] { return stop_ || woken_; });
    if (stop_) return;
    woken_ = false;
  }
}

}  // namespace vesk::audit
