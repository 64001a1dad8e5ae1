/*
 * Serves two administrator pages: activity across the fleet, and the state of the process, host,
 * database and endpoints. One shared state object is made at registration and lives as long as the
 * system route's handler, which lets CPU readings and cached engine figures carry over between
 * requests. Endpoint pages are read in parallel, then joined with the stored rows in order.
 */
#include <sqlite3.h>

#include <future>
#include <memory>

#include "admin/endpoints.h"
#include "admin/settings_store.h"
#include "core/services.h"
#include "http/routes.h"
#include "metrics/engine.h"
#include "metrics/host.h"
#include "usage/usage.h"

namespace vesk {
namespace {

struct MetricsState {
  CpuSampler cpu;
  EngineMetricsCache engines;
  int64_t started_ms = 0;
};

// How code runs here: the stand-in carries no sandbox of its own, so enabled code execution is withheld.
const char* sandbox_state(Services& s) { return setting(s, "code_execution_enabled") == true ? "unavailable" : "off"; }

json database_metrics(Services& s) {
  // SQLite's own page count times its page size: 1000 pages of 4096 bytes make 4096000. Pages on
  // the free list are counted too.
  int64_t pages = (*s.db.one("PRAGMA page_count"))["page_count"].get<int64_t>();
  int64_t page_size = (*s.db.one("PRAGMA page_size"))["page_size"].get<int64_t>();
  return {{"size_bytes", pages * page_size}, {"engine", std::string("SQLite ") + sqlite3_libversion()}};
}

json endpoint_loads(Services& s, MetricsState& state) {
  auto rows = s.db.query("SELECT * FROM endpoints ORDER BY created_at, name");
  // Each enabled endpoint's engine page is read at the same time, so one slow node costs one timeout, not many.
  std::vector<std::future<json>> engines;
  for (const auto& row : rows) {
    if (row["enabled"].get<int64_t>() == 0) {
      // A placeholder keeps the futures in step with the rows, so index i means the same endpoint
      // in both. Being deferred, it starts no thread.
      engines.push_back(std::async(std::launch::deferred, [] { return json(nullptr); }));
      continue;
    }
    UpstreamTarget target = endpoint_target(s, row);
    int64_t now = s.now();
    // The target and time are copied into the task because they end with this loop pass. The state
    // is only referenced: a future from std::async waits for its task when destroyed, so no task
    // outlives this call.
    engines.push_back(std::async(std::launch::async, [&state, target, now] { return state.engines.get(target, now); }));
  }
  json out = json::array();
  for (size_t i = 0; i < rows.size(); ++i) {
    const json& row = rows[i];
    std::string id = row["id"];
    json item = s.endpoint_metrics.load(id, s.now());
    item["id"] = id;
    item["name"] = row["name"];
    item["base_url"] = row["base_url"];
    item["enabled"] = row["enabled"].get<int64_t>() != 0;
    item["healthy"] = row["healthy"].is_null() ? json(nullptr) : json(row["healthy"].get<int64_t>() != 0);
    item["last_error"] = row["last_error"];
    // Waits for this endpoint's read and rethrows whatever it threw; a future can be read only
    // once.
    item["engine"] = engines[i].get();
    out.push_back(std::move(item));
  }
  return out;
}

json overview(Services& s) {
  // The UNION below drops duplicates, so a person who both asked and signed in counts once.
  int64_t now = s.now(), since = now - 24LL * 3600 * 1000;
  // Active: asked something or signed in during the last 24 hours.
  auto active = s.db.one(
      "SELECT COUNT(*) AS n FROM (SELECT user_id FROM usage_records WHERE day >= ? AND at_ms >= ? AND user_id IS NOT NULL "
      "UNION SELECT id FROM users WHERE last_login_at >= ?)",
      {utc_day(since), since, iso_from_ms(since)});
  json out = s.endpoint_metrics.fleet(now);
  out["active_users_24h"] = (*active)["n"];
  out["window_minutes"] = EndpointMetrics::kWindowMinutes;
  return out;
}

}  // namespace

void register_metrics_routes(Router& r, Services& s) {
  auto state = std::make_shared<MetricsState>();
  state->started_ms = s.now();
  r.get("/api/v1/admin/metrics/overview", Access::Admin, [&s](Ctx& c) { c.send(overview(s)); });
  r.get("/api/v1/admin/system/metrics", Access::Admin, [&s, state](Ctx& c) {
    int64_t now = s.now();
    c.send({{"vesk", {{"version", s.cfg.version},
                      {"uptime_s", std::max<int64_t>(0, (now - state->started_ms) / 1000)},
                      {"started_at", iso_from_ms(state->started_ms)},
                      {"sandbox", sandbox_state(s)}}},
            {"host", host_metrics(state->cpu, s.cfg.db_path)},
            {"database", database_metrics(s)},
            {"endpoints", endpoint_loads(s, *state)}});
  });
}

}  // namespace vesk
