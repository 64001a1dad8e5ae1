/*
 * Decides whether a role may use a skill: an enabled row must exist before the role's grants are
 * consulted.
 */
#include "catalog/skill_access.h"

#include "auth/grants.h"

namespace vesk {

bool skill_allowed(Services& s, const std::string& role_id, const std::string& skill_id) {
  if (!s.db.one("SELECT id FROM skills WHERE id = ? AND enabled = 1", {skill_id})) return false;
  return role_grants(s, role_id).skill(skill_id);
}

}  // namespace vesk
