/*
 * Answers what a role or user may reach and whether the workspace has a tool switched on. A user's
 * grants are found through their role, and a role's row is turned into lists that the RoleGrants
 * checks search. Grants and switches are separate tests: tool_switched_on does not look at the
 * role.
 */
#include "auth/grants.h"

#include <algorithm>

#include "admin/settings_store.h"
#include "core/records.h"
#include "core/services.h"

namespace vesk {
namespace {

bool listed(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// A column that does not hold an array gives an empty list, and entries that are not strings are
// skipped, so malformed data grants nothing.
std::vector<std::string> strings_of(const json& column) {
  std::vector<std::string> out;
  json v = parse_json_column(column);
  if (v.is_array())
    for (const auto& e : v)
      if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

}  // namespace

bool RoleGrants::model(const std::string& id) const { return is_admin || listed(model_ids, id); }
bool RoleGrants::kb(const std::string& id) const { return is_admin || listed(kb_ids, id); }
bool RoleGrants::tool(const std::string& name) const { return is_admin || listed(tool_names, name); }
bool RoleGrants::skill(const std::string& id) const { return is_admin || listed(skill_ids, id); }

RoleGrants role_grants(Services& s, const std::string& role_id) {
  // The result is kept under a key made of the role id, so each role has its own entry.
  return s.kept.get<RoleGrants>(s.db, "grants:" + role_id, [&] {
    RoleGrants g;
    auto row = s.db.one("SELECT * FROM roles WHERE id = ?", {role_id});
    if (!row) return g;
    g.is_admin = (*row)["is_admin"].get<int64_t>() != 0;
    g.model_ids = strings_of((*row)["model_ids"]);
    g.kb_ids = strings_of((*row)["kb_ids"]);
    g.tool_names = strings_of((*row)["tool_names"]);
    g.skill_ids = strings_of((*row)["skill_ids"]);
    return g;
  });
}

RoleGrants user_grants(Services& s, const std::string& user_id) {
  auto row = s.db.one("SELECT role_id FROM users WHERE id = ?", {user_id});
  // An unknown user gets default grants: not an administrator, with every list empty.
  return row ? role_grants(s, (*row)["role_id"]) : RoleGrants{};
}

bool tool_switched_on(Services& s, const std::string& name, ToolRunner runner) {
  if (name == "web_search")
    return setting(s, "web_search_enabled") == true && !setting_text(s, "web_search_url").empty();
  // The setting must be JSON true. A real model also needs the "full" sandbox; the scripted one
  // does not, as it runs no code.
  if (name == "python_run")
    return setting(s, "code_execution_enabled") == true &&
           (runner == ToolRunner::Scripted || code_execution_sandbox(s) == "full");
  return true;
}

const std::vector<std::string>& grantable_tools() {
  static const std::vector<std::string> tools = {"kb_search", "document_read", "attachment_read", "web_search",
                                                 "file_create", "python_run", "artifact_create"};
  return tools;
}

}  // namespace vesk
