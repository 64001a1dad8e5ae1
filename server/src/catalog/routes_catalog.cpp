#include "auth/grants.h"
#include "catalog/skill_access.h"
#include "core/records.h"
#include "http/routes.h"
#include "core/services.h"
#include "upstream/routing.h"

namespace vesk {

void register_catalog_routes(Router& r, Services& s) {
  r.get("/api/v1/models", Access::SignedIn, [&s](Ctx& c) {
    // Once an administrator has configured an endpoint, people choose among the models it serves.
    // People see only the models their role grants.
    RoleGrants grants = role_grants(s, c.me().role_id);
    json items = json::array();
    if (upstream_configured(s)) {
      for (const auto& m : upstream_model_records(s))
        if (grants.model(m["id"])) items.push_back(m);
    } else {
      for (const auto& row : s.db.query("SELECT * FROM models ORDER BY position, id"))
        if (grants.model(row["id"])) items.push_back(model_record(row));
    }
    c.send({{"items", items}});
  });

  r.get("/api/v1/skills", Access::SignedIn, [&s](Ctx& c) {
    json items = json::array();
    for (const auto& row : s.db.query("SELECT * FROM skills WHERE enabled = 1 ORDER BY position, name")) {
      if (!skill_allowed(s, c.me().role_id, row["id"].get<std::string>())) continue;
      items.push_back(skill_record(row));
    }
    c.send({{"items", items}});
  });

  r.get("/api/v1/projects", Access::SignedIn, [&s](Ctx& c) {
    json items = json::array();
    auto rows = s.db.query(std::string("SELECT p.*, (SELECT COUNT(*) FROM stored_files f WHERE f.project_id = p.id "
                                       "AND f.source = 'project-files') AS file_count FROM projects p WHERE ") +
                               kVisibleProjects + " ORDER BY p.updated_at DESC",
                           {c.me().id, c.me().department_id});
    for (const auto& row : rows) items.push_back(project_record(row));
    c.send({{"items", items}});
  });

  r.get("/api/v1/projects/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    json p = project_record(require_project(s, c.me(), c.params[0]));
    json files = json::array();
    for (const auto& row : s.db.query("SELECT id, project_id, folder_id, filename, mime, size_bytes, status, error, "
                                      "skip_reason, created_at FROM stored_files WHERE project_id = ? AND "
                                      "source = 'project-files' ORDER BY filename",
                                      {c.params[0]}))
      files.push_back(project_file_record(row));
    p["files"] = files;
    c.send(p);
  });
}

}  // namespace vesk
