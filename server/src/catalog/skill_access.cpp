#include "catalog/skill_access.h"

#include <algorithm>

#include "core/records.h"

namespace vesk {

bool skill_allowed(Services& s, const std::string& role_id, const std::string& skill_id) {
  if (!s.db.one("SELECT id FROM skills WHERE id = ? AND enabled = 1", {skill_id})) return false;
  auto role = s.db.one("SELECT skill_ids FROM roles WHERE id = ?", {role_id});
  json allowed = role ? parse_json_column((*role)["skill_ids"]) : json::array();
  if (!allowed.is_array() || allowed.empty()) return true;
  return std::find(allowed.begin(), allowed.end(), json(skill_id)) != allowed.end();
}

}  // namespace vesk
