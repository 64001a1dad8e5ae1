#pragma once
#include <string>
#include <vector>

namespace vesk {

struct BuiltinSkill {
  const char* key;
  const char* name;
  const char* description;
  const char* about;
  const char* icon;
  std::vector<std::string> tools;
};

// The skills that ship with the workspace, in library order; the first is the default.
const std::vector<BuiltinSkill>& builtin_skills();

}  // namespace vesk
