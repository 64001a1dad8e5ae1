#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "audit/sink_address.h"
#include "http/http_types.h"

namespace vesk {

struct Services;

namespace audit {

// One entry (as entry_at gives it) as a syslog message, RFC 5424 or CEF inside an RFC 5424 header.
std::string syslog_message(const json& entry, const std::string& format, const std::string& hostname);
// One entry as an HTTP Event Collector event object.
json hec_event(const json& entry, const std::string& hostname);

// Sends messages to a collector; each returns an error text, empty on success.
// `ca` is the PEM bundle a tls:// or https:// collector's certificate must chain to (empty: the system's
// trust store).
std::string send_syslog(const SyslogTarget& t, const std::vector<std::string>& messages, int timeout_ms,
                        const std::string& ca = "");
std::string send_hec(const std::string& url, const std::string& token, const std::string& body, int timeout_ms,
                     const std::string& ca = "");

// Mirrors the audit log to the configured collectors. Each collector has a cursor in the database: the
// entries after it are sent in order, and a failed send moves nothing, so a collector that is down or
// wrongly addressed loses no entry; it is retried with growing pauses (the entries count as pending) and
// catches up once it answers. Only an entry that can never be sent (too large for a UDP datagram) is given
// up and counted as dropped. Writing an entry never waits for a collector.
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
// Takes note of the saved collector addresses: a sink whose address was set where there was none is
// switched on (it delivers the entries written from then on), one whose address was emptied is switched
// off, and one whose address changed keeps its place. Called right after the settings are saved, so the
// entry recording the change is delivered too.
void sinks_reconfigured(Services& s);
// {sinks: [{name, enabled, delivered, dropped, pending, last_error}]}
json sink_status(Services& s);
// Sends a test event (not an audit entry) to every configured collector: {results: [{name, ok, error?}]}.
json test_sinks(Services& s);

}  // namespace audit
}  // namespace vesk
