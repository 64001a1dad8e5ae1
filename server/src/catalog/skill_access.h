#pragma once
#include <string>

#include "core/services.h"

namespace vesk {

// Whether a user of the role may use the skill: it exists, is enabled, and the role grants it
// (administrator roles every skill). The same rule lists the skills and accepts them.
bool skill_allowed(Services& s, const std::string& role_id, const std::string& skill_id);

}  // namespace vesk
