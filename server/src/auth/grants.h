#pragma once
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

struct Services;

// What a role lets its members reach. Each list names exactly what is granted: an empty list grants
// nothing of that kind. Administrator roles reach everything.
struct RoleGrants {
  bool is_admin = false;
  std::vector<std::string> model_ids, kb_ids, tool_names, skill_ids;
  bool model(const std::string& id) const;
  bool kb(const std::string& id) const;
  bool tool(const std::string& name) const;
  bool skill(const std::string& id) const;
};

// The grants of a role; an unknown role grants nothing.
RoleGrants role_grants(Services& s, const std::string& role_id);
RoleGrants user_grants(Services& s, const std::string& user_id);

// Who carries out a tool call: the scripted demo model, whose python_run replays a fixed result and runs
// no code, or a real model, for which this server would have to run the code it writes.
enum class ToolRunner { Scripted, Model };

// The workspace's own switches over tools, on top of the role's grants: web_search only while web search
// is on and has a search endpoint; python_run only while code execution is on and, for a real model, the
// host isolates the code it would run. Every other tool has no switch.
bool tool_switched_on(Services& s, const std::string& name, ToolRunner runner);

// The tools a role can grant, in the order they are offered.
const std::vector<std::string>& grantable_tools();

// SQL condition over a knowledge base `k` and the reader's role `r` and user `u`: the base is granted to the
// role and open to the user's department (every department when it names none), or the role administers.
inline constexpr const char* kKbReadableSql =
    "(r.is_admin = 1 OR (EXISTS (SELECT 1 FROM json_each(r.kb_ids) WHERE value = k.id) AND "
    "(k.department_ids = '[]' OR EXISTS (SELECT 1 FROM json_each(k.department_ids) WHERE value = u.department_id))))";

}  // namespace vesk
