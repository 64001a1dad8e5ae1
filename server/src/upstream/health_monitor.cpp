/*
 * Rechecks enabled endpoints on one background thread, so that their recorded health follows
 * whether they answer. The thread sleeps on a condition variable between passes; mutex_ guards the
 * stop flag but is not held during requests, so stop() can set the flag in the middle of a pass.
 * It then joins, which waits for the check in progress.
 */
#include "upstream/health_monitor.h"

#include <cstdio>

#include "admin/endpoints.h"
#include "core/services.h"
#include "upstream/openai_client.h"
#include "upstream/probe.h"

namespace vesk {

HealthMonitor::HealthMonitor(Services& s) : s_(s) {}

HealthMonitor::~HealthMonitor() { stop(); }

void HealthMonitor::start() {
  if (s_.cfg.health_check_seconds <= 0 || thread_.joinable()) return;
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    // A timeout makes wait_for return false and starts a pass; a set flag makes it return true and
    // ends the loop.
    while (!wake_.wait_for(lock, std::chrono::seconds(s_.cfg.health_check_seconds), [this] { return stopping_; })) {
      lock.unlock();
      // An exception that left the thread function would end the whole process.
      try {
        check_all();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "endpoint health check failed: %s\n", e.what());
      }
      lock.lock();
    }
  });
}

void HealthMonitor::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void check_endpoint(Services& s, const std::string& id) {
  auto row = s.db.one("SELECT e.*, (SELECT COUNT(*) FROM endpoint_models m WHERE m.endpoint_id = e.id) AS model_count "
                      "FROM endpoints e WHERE e.id = ? AND e.enabled = 1", {id});
  if (!row) return;
  if ((*row)["model_count"] == 0) {
    probe_endpoint(s, id);
    return;
  }
  UpstreamTarget target = endpoint_target(s, *row);
  UpstreamReply reply = OpenAiClient(target, s.cfg.probe_timeout_ms).get_models();
  // The endpoint may have been deleted while it was asked; then the update changes nothing.
  record_health(s, id, reply.ok(), reply.ok() ? std::nullopt : std::optional<std::string>(reply_error(reply, target.api_key)));
}

void HealthMonitor::check_all() {
  for (const auto& row : s_.db.query("SELECT id FROM endpoints WHERE enabled = 1")) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    check_endpoint(s_, row["id"]);
  }
}

}  // namespace vesk
