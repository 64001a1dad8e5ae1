#include "auth/grants.h"
#include "core/records.h"
#include "http/routes.h"
#include "core/services.h"
#include "upstream/routing.h"

namespace vesk {

void register_catalog_routes(Router& r, Services& s) {
  r.get("/api/v1/models", Access::SignedIn, [&s](Ctx& c) {
    // People choose among the models the enabled endpoints serve, of those their role grants.
    RoleGrants grants = role_grants(s, c.me().role_id);
    json items = json::array();
    for (const auto& m : upstream_model_records(s))
      if (grants.model(m["id"])) items.push_back(m);
    c.send({{"items", items}});
  });

  r.get("/api/v1/skills", Access::SignedIn, [&s](Ctx& c) {
    // The rows are the enabled skills already: only the role's grant is left to check, read once.
    RoleGrants grants = role_grants(s, c.me().role_id);
    json items = json::array();
    for (const auto& row : s.db.query("SELECT * FROM skills WHERE enabled = 1 ORDER BY position, name"))
      if (grants.skill(row["id"].get<std::string>())) items.push_back(skill_record(row));
    c.send({{"items", items}});
  });
}

}  // namespace vesk
