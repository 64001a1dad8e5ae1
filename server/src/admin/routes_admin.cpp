/*
 * Serves the administrators' pages for server state, settings and upstream endpoints. Each handler
 * captures the shared Services by reference, calls a function that does the work and sends its
 * result as the reply. The status reply is computed afresh from the database and the stored
 * settings on each request. Endpoint metrics are kept apart from the endpoint records under the
 * same id, so the handlers here keep the two in step.
 */
#include <sqlite3.h>

#include "admin/endpoints.h"
#include "admin/settings_store.h"
#include "audit/delivery.h"
#include "chat/conversations.h"
#include "core/services.h"
#include "http/routes.h"
#include "upstream/probe.h"
#include "upstream/routing.h"

namespace vesk {
namespace {

// The query must name its column n and yield a row, as the result is dereferenced unchecked. A
// COUNT without GROUP BY always yields one, even on an empty table.
int64_t count(Services& s, const std::string& sql) { return (*s.db.one(sql))["n"].get<int64_t>(); }

// What the server still needs before people can use it, from its real state.
json setup_status(Services& s) {
  int64_t total = count(s, "SELECT COUNT(*) AS n FROM endpoints WHERE enabled = 1");
  int64_t healthy = count(s, "SELECT COUNT(*) AS n FROM endpoints WHERE enabled = 1 AND healthy = 1");
  // An endpoint whose healthy is NULL matches neither 0 nor 1, so it counts in total but not in
  // healthy.
  int64_t unchecked = count(s, "SELECT COUNT(*) AS n FROM endpoints WHERE enabled = 1 AND healthy IS NULL");
  // With 3 enabled, 2 healthy and 1 unchecked the state is "warn"; with 2 enabled and both
  // unchecked it is "blocked", as none is known to work.
  const char* state = total == 0 || healthy == 0 ? "blocked" : healthy < total ? "warn" : "ok";
  // The models people are offered: those of the enabled endpoints.
  size_t models = upstream_model_records(s).size();
  json default_model = setting(s, "default_model");
  // Comparing the JSON value with true makes a null or non-boolean setting read as off instead of
  // throwing.
  return {{"endpoints", {{"state", state}, {"total", total}, {"healthy", healthy}, {"unchecked", unchecked}}},
          {"models", {{"total", models}}},
          {"knowledge", {{"kbs", count(s, "SELECT COUNT(*) AS n FROM kbs")},
                         {"documents_ready", count(s, "SELECT COUNT(*) AS n FROM stored_files WHERE source = 'documents' AND status = 'ready'")},
                         {"documents_error", count(s, "SELECT COUNT(*) AS n FROM stored_files WHERE source = 'documents' AND status = 'error'")}}},
          {"org", {{"users", count(s, "SELECT COUNT(*) AS n FROM users WHERE is_active = 1")},
                   {"departments", count(s, "SELECT COUNT(*) AS n FROM departments")}}},
          {"web_search", {{"enabled", setting(s, "web_search_enabled") == true},
                          {"configured", !setting_text(s, "web_search_url").empty()}}},
          {"code_execution", {{"enabled", setting(s, "code_execution_enabled") == true},
                              {"sandbox", settings_record(s)["code_execution_sandbox"]}}},
          {"default_model_set", default_model.is_string() && !default_model.get<std::string>().empty()},
          {"database", {{"engine", std::string("SQLite ") + sqlite3_libversion()}}},
          {"backups", {{"visible", false}}}};
}

}  // namespace

void register_admin_routes(Router& r, Services& s) {
  r.get("/api/v1/admin/status", Access::Admin, [&s](Ctx& c) { c.send(setup_status(s)); });

  r.get("/api/v1/admin/settings", Access::Admin, [&s](Ctx& c) { c.send(settings_record(s)); });
  // The reply is the whole settings record read back after the save, not an echo of the changes.
  r.patch("/api/v1/admin/settings", Access::Admin, [&s](Ctx& c) {
    json changes = c.json_body();
    // Local sign-in may only be turned off while an identity provider is on, or nobody could sign in.
    auto after = [&](const char* key) { return changes.contains(key) ? changes[key] : setting(s, key); };
    // The test runs on the merged result, so it also refuses {"sso_oidc_enabled": false} when
    // local sign-in is already off and LDAP is not on. It must come before the save, so that a
    // refusal stores nothing.
    if (after("auth_local_enabled") == false && after("sso_oidc_enabled") != true && after("sso_ldap_enabled") != true)
      throw HttpError(409, "Turn on OIDC or LDAP sign-in before turning local sign-in off, or nobody could sign in");
    save_settings(s, changes);
    // Takes only the services, not the changes, so it has to follow the save.
    audit::sinks_reconfigured(s);
    c.send(settings_record(s));
  });

  r.get("/api/v1/admin/endpoints", Access::Admin, [&s](Ctx& c) { c.send(list_endpoints(s)); });
  r.post("/api/v1/admin/endpoints", Access::Admin, [&s](Ctx& c) { c.send(create_endpoint(s, c.json_body()), 201); });
  r.patch("/api/v1/admin/endpoints/([^/]+)", Access::Admin,
          [&s](Ctx& c) { c.send(update_endpoint(s, c.params[0], c.json_body())); });
  r.del("/api/v1/admin/endpoints/([^/]+)", Access::Admin, [&s](Ctx& c) {
    delete_endpoint(s, c.params[0]);
    // Reached only if the delete did not throw, so a failed delete keeps the metrics.
    s.endpoint_metrics.forget(c.params[0]);
    c.no_content();
  });
  r.post("/api/v1/admin/endpoints/([^/]+)/probe", Access::Admin,
         [&s](Ctx& c) { c.send(probe_endpoint(s, c.params[0])); })
      .own_transactions = true;
  r.get("/api/v1/admin/endpoints/([^/]+)/metrics", Access::Admin, [&s](Ctx& c) {
    // The result is dropped: the call is there to check the id before any metrics are read for it.
    require_endpoint(s, c.params[0]);
    c.send(s.endpoint_metrics.snapshot(c.params[0], s.now()));
  });
}

}  // namespace vesk
