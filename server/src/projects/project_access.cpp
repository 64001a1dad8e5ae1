/*
 * Decides who may delete a project and which project a chat may draw on, reading the user's
 * department afresh at each call.
 */
#include "projects/project_access.h"

#include "core/records.h"
#include "core/services.h"

namespace vesk {

bool may_delete_project(const User& u, const json& row) { return row["owner_id"] == u.id || u.is_admin; }

std::optional<json> project_for_chat(Services& s, const std::string& user_id, const json& conversation) {
  if (!conversation.contains("project_id") || !conversation["project_id"].is_string()) return std::nullopt;
  auto user = s.db.one("SELECT id, department_id FROM users WHERE id = ?", {user_id});
  if (!user) return std::nullopt;
  const json& dept = (*user)["department_id"];
  // The project id fills the first placeholder; the user and department that follow are for the
  // visibility clause.
  return s.db.one(std::string("SELECT p.* FROM projects p WHERE p.id = ? AND ") + kVisibleProjects,
                  {conversation["project_id"].get<std::string>(), user_id,
                   dept.is_string() ? SqlValue(dept.get<std::string>()) : SqlValue()});
}

}  // namespace vesk
