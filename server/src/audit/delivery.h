#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "http/http_types.h"

namespace vesk {

struct Services;

namespace audit {

// A collector address: "udp://host:port", "tcp://host:port" or "tls://host:port".
struct SyslogTarget {
  std::string scheme, host;
  int port = 0;
};
std::optional<SyslogTarget> parse_syslog_url(const std::string& url);

// One entry (as entry_at gives it) as a syslog message, RFC 5424 or CEF inside an RFC 5424 header.
std::string syslog_message(const json& entry, const std::string& format, const std::string& hostname);
// One entry as an HTTP Event Collector event object.
json hec_event(const json& entry, const std::string& hostname);

// Sends messages to a collector; each returns an error text, empty on success.
// `ca` is the PEM bundle a tls:// collector's certificate must chain to (empty: the system's trust store).
std::string send_syslog(const SyslogTarget& t, const std::vector<std::string>& messages, int timeout_ms,
                        const std::string& ca = "");
std::string send_hec(const std::string& url, const std::string& token, const std::string& body, int timeout_ms);

// Mirrors the audit log to the configured collectors. Each collector has a cursor in the database: the
// entries after it are sent in order, and a failed send moves nothing, so a collector that is down loses
// no entry; it is retried with growing pauses (counted in `dropped`) and catches up once it answers.
// Writing an entry never waits for a collector.
class Delivery {
 public:
  explicit Delivery(Services& s);
  ~Delivery();
  void start();
  void stop();
  void wake();

 private:
  void loop();
  Services& s_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false, woken_ = false;
  std::thread thread_;
};

// Sends every configured collector once more what is pending now (the delivery thread's step; also used
// by tests to deliver without the thread). Returns whether every collector is up to date.
bool deliver_pending(Services& s);
// {sinks: [{name, enabled, delivered, dropped, pending, last_error}]}
json sink_status(Services& s);
// Sends a test event (not an audit entry) to every configured collector: {results: [{name, ok, error?}]}.
json test_sinks(Services& s);

}  // namespace audit
}  // namespace vesk
