#include "audit/delivery.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>

#include "admin/settings_store.h"
#include "audit/audit_log.h"
#include "audit/sink_address.h"
#include "core/services.h"

namespace vesk::audit {
namespace {

constexpr int kSendTimeoutMs = 5000;
constexpr int kBatch = 200;
constexpr int kFacilityLogAudit = 13;  // RFC 5424 facility "log audit"
constexpr size_t kMaxDatagram = 65507;  // the largest UDP payload over IPv4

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

int socket_to(const std::string& host, int port, int type, int timeout_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = type;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    error = "Cannot resolve " + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  error = "Cannot connect to " + host + ":" + std::to_string(port);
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

struct SinkConfig {
  std::string name;    // "syslog" or "hec"
  std::string target;  // the collector's address as configured
  std::string format, token, ca;
};

std::string tls_error(const std::string& what) {
  unsigned long code = ERR_get_error();
  char buf[256] = {0};
  if (code) ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return what + (code ? std::string(": ") + buf : std::string());
}

// One stream connection to a collector, plain or TLS. Over TLS the collector's certificate must chain
// to the given PEM bundle (or, without one, the system's trust store) and name the host: both sinks that
// speak TLS (syslog over TLS, RFC 5425, and an https:// event collector) check it the same way.
class Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() {
    if (ssl_) SSL_shutdown(ssl_.get());
    if (fd_ >= 0) close(fd_);
  }

  // An error text, empty once connected.
  std::string open(const std::string& host, int port, bool tls, const std::string& ca, int timeout_ms) {
    host_ = host + ":" + std::to_string(port);
    std::string error;
    fd_ = socket_to(host, port, SOCK_STREAM, timeout_ms, error);
    if (fd_ < 0 || !tls) return error;
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    if (!ctx_) return tls_error("Cannot start TLS");
    SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
    if (ca.empty()) {
      SSL_CTX_set_default_verify_paths(ctx_.get());
    } else {
      if (add_pem_certificates(ca, SSL_CTX_get_cert_store(ctx_.get())) == 0) return kCollectorCaRule;
    }
    ssl_.reset(SSL_new(ctx_.get()));
    if (!ssl_) return tls_error("Cannot start TLS");
    SSL_set_fd(ssl_.get(), fd_);
    SSL_set_tlsext_host_name(ssl_.get(), host.c_str());
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_.get());
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
      ERR_clear_error();
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    if (SSL_connect(ssl_.get()) != 1) {
      long verify = SSL_get_verify_result(ssl_.get());
      ssl_.reset();  // no close_notify on a session that never started
      if (verify != X509_V_OK) {
        ERR_clear_error();
        return std::string("The collector's certificate is not trusted: ") + X509_verify_cert_error_string(verify);
      }
      return tls_error("TLS handshake with " + host + " failed");
    }
    return "";
  }

  // An error text, empty once everything went out.
  std::string write(const std::string& data) {
    for (size_t done = 0; done < data.size();) {
      size_t chunk = std::min<size_t>(data.size() - done, 1 << 30);
      ssize_t n = ssl_ ? SSL_write(ssl_.get(), data.data() + done, static_cast<int>(chunk))
                       : ::send(fd_, data.data() + done, chunk, MSG_NOSIGNAL);
      if (n <= 0) return ssl_ ? tls_error("Sending to " + host_ + " failed") : "Sending to " + host_ + " failed: " + std::strerror(errno);
      done += static_cast<size_t>(n);
    }
    return "";
  }

  // What arrives next (at most `size` bytes); 0 at the end of the stream or on a failure.
  size_t read(char* buf, size_t size) {
    ssize_t n = ssl_ ? SSL_read(ssl_.get(), buf, static_cast<int>(size)) : ::recv(fd_, buf, size, 0);
    if (ssl_ && n <= 0) ERR_clear_error();
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

 private:
  int fd_ = -1;
  std::string host_;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_{nullptr, SSL_CTX_free};
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl_{nullptr, SSL_free};
};

std::vector<SinkConfig> configured(Services& s) {
  std::vector<SinkConfig> out;
  std::string syslog = setting_text(s, "audit_syslog_url");
  std::string ca = setting_text(s, "audit_syslog_ca");
  if (!syslog.empty()) out.push_back({"syslog", syslog, setting_text(s, "audit_syslog_format"), "", ca});
  std::string hec = setting_text(s, "audit_hec_url");
  if (!hec.empty()) out.push_back({"hec", hec, "", setting_text(s, "audit_hec_token"), ca});
  return out;
}

// What one send did: an error text (empty on success) and how many of the entries were given up.
struct Sent {
  std::string error;
  int64_t given_up = 0;
};

Sent send_entries(const SinkConfig& sink, const std::vector<json>& entries) {
  static const std::string host = host_name();
  if (sink.name == "syslog") {
    auto t = parse_syslog_url(sink.target);
    if (!t) return {kSyslogUrlRule};
    std::vector<std::string> messages;
    int64_t given_up = 0;
    for (const auto& e : entries) {
      std::string m = syslog_message(e, sink.format, host);
      // No datagram can carry it, now or later: waiting for it would hold back every entry after it.
      if (t->scheme == "udp" && m.size() > kMaxDatagram) ++given_up;
      else messages.push_back(std::move(m));
    }
    return {messages.empty() ? "" : send_syslog(*t, messages, kSendTimeoutMs, sink.ca), given_up};
  }
  std::string body;
  for (const auto& e : entries) body += hec_event(e, host).dump(-1, ' ', false, json::error_handler_t::replace);
  return {send_hec(sink.target, sink.token, body, kSendTimeoutMs, sink.ca)};
}

// Where a sink stands. Its cursor survives changes of its address, so entries written while an address
// was wrong go out once it is right. A sink that was off (no address) starts at the moment it is switched
// on: after the newest entry then, with its counts at zero.
json sink_row(Services& s, const SinkConfig& sink) {
  auto row = s.db.one("SELECT * FROM audit_sinks WHERE name = ?", {sink.name});
  if (row && str(*row, "target") == sink.target) return *row;
  if (row && !str(*row, "target").empty()) {
    s.db.exec("UPDATE audit_sinks SET target = ?, last_error = NULL WHERE name = ?", {sink.target, sink.name});
  } else {
    s.db.exec("INSERT INTO audit_sinks (name, target, cursor) VALUES (?, ?, ?) ON CONFLICT(name) DO UPDATE SET "
              "target = excluded.target, cursor = excluded.cursor, delivered = 0, dropped = 0, last_error = NULL",
              {sink.name, sink.target, last_seq(s)});
  }
  return *s.db.one("SELECT * FROM audit_sinks WHERE name = ?", {sink.name});
}

}  // namespace

void sinks_reconfigured(Services& s) {
  auto sinks = configured(s);
  for (const auto& sink : sinks) sink_row(s, sink);
  for (const auto& row : s.db.query("SELECT name FROM audit_sinks WHERE target <> ''")) {
    std::string name = str(row, "name");
    if (std::none_of(sinks.begin(), sinks.end(), [&](const SinkConfig& c) { return c.name == name; }))
      s.db.exec("UPDATE audit_sinks SET target = '' WHERE name = ?", {name});
  }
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
  // UTF-8 text, so it starts with the byte order mark (RFC 5424 section 6.4).
  return header + sd + " \xEF\xBB\xBF" + body.dump(-1, ' ', false, json::error_handler_t::replace);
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
  if (t.scheme == "udp") {
    int fd = socket_to(t.host, t.port, SOCK_DGRAM, timeout_ms, error);
    if (fd < 0) return error;
    // One message per datagram.
    for (const auto& m : messages) {
      if (::send(fd, m.data(), m.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(m.size())) {
        error = "Sending to " + t.host + ":" + std::to_string(t.port) + " failed: " + std::strerror(errno);
        break;
      }
    }
    close(fd);
    return error;
  }
  // TCP and TLS (RFC 5425): octet-counting framing (RFC 6587), so messages may hold line breaks.
  Link link;
  error = link.open(t.host, t.port, t.scheme == "tls", ca, timeout_ms);
  for (auto m = messages.begin(); error.empty() && m != messages.end(); ++m) error = link.write(std::to_string(m->size()) + " " + *m);
  return error;
}

std::string send_hec(const std::string& url, const std::string& token, const std::string& body, int timeout_ms,
                     const std::string& ca) {
  auto a = parse_hec_url(url);
  if (!a) return kHecUrlRule;
  Link link;
  if (std::string error = link.open(a->host, a->port, a->tls, ca, timeout_ms); !error.empty()) return error;
  std::string request = "POST " + a->target + " HTTP/1.1\r\nHost: " + a->authority() +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n";
  if (!token.empty()) request += "Authorization: Splunk " + token + "\r\n";
  if (std::string error = link.write(request + "\r\n" + body); !error.empty()) return error;
  // Only the status line matters; the collector's words about it are not kept.
  std::string head;
  char buf[4096];
  while (head.find("\r\n") == std::string::npos && head.size() < 8192) {
    size_t n = link.read(buf, sizeof buf);
    if (n == 0) break;
    head.append(buf, n);
  }
  static const std::regex status_line(R"(^HTTP/1\.[01] ([0-9]{3})[ \r])");
  std::smatch m;
  if (!std::regex_search(head, m, status_line)) return "No answer from the collector at " + a->authority();
  int status = std::stoi(m[1].str());
  if (status < 200 || status >= 300) return "The collector answered " + std::to_string(status);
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
      int64_t next = cursor;
      for (int64_t seq = cursor + 1; seq <= last && entries.size() < kBatch; ++seq) {
        next = seq;
        if (auto e = entry_at(s, seq)) entries.push_back(*e);
      }
      Sent sent = entries.empty() ? Sent{} : send_entries(sink, entries);
      if (!sent.error.empty()) {
        // Nothing is given up: the same entries are tried again, and counted as pending meanwhile.
        s.db.exec("UPDATE audit_sinks SET last_error = ? WHERE name = ?", {sent.error, sink.name});
        all = false;
        break;
      }
      // Moves on from where this pass started only: a sink switched off and on meanwhile starts afresh.
      int64_t moved = s.db.exec("UPDATE audit_sinks SET cursor = ?, delivered = delivered + ?, dropped = dropped + ?, "
                                "last_error = NULL WHERE name = ? AND cursor = ?",
                                {next, static_cast<int64_t>(entries.size()) - sent.given_up, sent.given_up, sink.name, cursor});
      if (moved == 0) break;
      cursor = next;
    }
  }
  return all;
}

json sink_status(Services& s) {
  auto sinks = configured(s);
  for (const auto& sink : sinks) sink_row(s, sink);
  json out = json::array();
  for (const auto& row : s.db.query("SELECT * FROM audit_sinks ORDER BY name DESC")) {
    bool enabled = std::any_of(sinks.begin(), sinks.end(), [&](const SinkConfig& c) { return c.name == str(row, "name"); });
    if (!enabled) continue;
    auto pending = s.db.one("SELECT COUNT(*) AS n FROM audit_log WHERE seq > ?", {row["cursor"].get<int64_t>()});
    out.push_back({{"name", row["name"]}, {"enabled", enabled}, {"delivered", row["delivered"]}, {"dropped", row["dropped"]},
                   {"pending", (*pending)["n"]}, {"last_error", row["last_error"]}});
  }
  return {{"sinks", out}};
}

json test_sinks(Services& s) {
  json results = json::array();
  json entry = {{"id", "test"}, {"seq", 0}, {"ts", s.now_iso()}, {"user", nullptr}, {"kind", "test"},
                {"summary", "Test event from Vesk"}, {"details", {{"test", true}}}, {"hash", ""}};
  for (const auto& sink : configured(s)) {
    std::string error = send_entries(sink, std::vector<json>(1, entry)).error;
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
