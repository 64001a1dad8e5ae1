// Skill imports: any bytes as an uploaded package, a zip of skill folders or a single SKILL.md (the
// first byte picks), through the archive reader and the front matter parser. A package must be read
// or refused with a reason; what is read must write out and read back as the same skill.
#include <cstddef>
#include <cstdint>
#include <string>

#include "skills/skill_package.h"

using namespace vesk::skills;

namespace {
const char* const kNames[] = {"skills.zip", "SKILL.md", "notes.markdown", "upload"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string name = kNames[data[0] % 4];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Small limits, so the fuzzer reaches the bounds with small inputs.
  PackageLimits limits;
  limits.max_upload_bytes = 48u << 10;
  limits.max_entries = 16;
  limits.max_entry_bytes = 16u << 10;
  limits.max_skill_file_bytes = 8u << 10;
  limits.max_total_bytes = 64u << 10;
  Package package;
  try {
    package = read_package(name, bytes, limits);
  } catch (const PackageError& e) {
    if (e.message.empty() || (e.status != 413 && e.status != 422)) __builtin_trap();
    return 0;
  }
  for (const auto& failure : package.errors)
    if (failure.message.empty()) __builtin_trap();
  for (const auto& item : package.items) {
    const SkillDoc& doc = item.skill.doc;
    std::string written = write_skill_md(doc, ExportMode::Full);
    ParsedSkill again;
    try {
      again = parse_skill_md(written);
    } catch (const PackageError&) {
      __builtin_trap();  // what this server writes, it reads
    }
    // Fields the file left out are written with their defaults.
    using List = std::vector<std::string>;
    if (again.doc.name != doc.name || again.doc.instructions != doc.instructions ||
        again.doc.tools.value_or(List{}) != doc.tools.value_or(List{}) ||
        again.doc.description.value_or("") != doc.description.value_or(""))
      __builtin_trap();
  }
  return 0;
}
