#pragma once
#include <optional>
#include <string>
#include <vector>

namespace vesk::skills {

// A skill as a SKILL.md file carries it: front matter between two "---" lines, then the instructions.
// Fields a file leaves out stay unset, so an import can tell "absent" from "empty".
struct SkillDoc {
  std::string name;
  std::optional<std::string> slug, description, icon, about;
  std::optional<std::vector<std::string>> tools, kb_ids;
  bool has_default_model = false;
  std::optional<std::string> default_model;  // null in the file: the global default
  std::optional<bool> is_default, enabled;
  std::string instructions;
};

// Export modes. Portable files carry what any workspace can use; full files also carry this
// workspace's knowledge base ids, default model and switches (a backup, or a move between twins).
enum class ExportMode { Portable, Full };
std::optional<ExportMode> export_mode(const std::string& text);

// The file's text, front matter first. Reading it back gives the same document.
std::string write_skill_md(const SkillDoc& doc, ExportMode mode);

struct ParsedSkill {
  SkillDoc doc;
  std::vector<std::string> warnings;  // for people: what was read differently from how it was written
};

// Reads one SKILL.md. Throws PackageError (a text for people) when the front matter cannot be read.
ParsedSkill parse_skill_md(const std::string& text);

// A package that cannot be read at all: a 4xx with this text, and nothing stored.
struct PackageError {
  int status;  // 413 for sizes, 422 otherwise
  std::string message;
};

struct PackageItem {
  std::string filename;  // where in the package the skill came from
  ParsedSkill skill;
};
struct PackageFailure {
  std::string filename, message;
};
struct Package {
  std::vector<PackageItem> items;
  std::vector<PackageFailure> errors;  // files that could not be read; the others still import
};

// Bounds on what an upload may make the server read or inflate.
struct PackageLimits {
  size_t max_upload_bytes = 8u << 20;
  size_t max_entries = 256;
  size_t max_entry_bytes = 1u << 20;      // any one file, as its archive entry declares it
  size_t max_skill_file_bytes = 256u << 10;
  size_t max_total_bytes = 16u << 20;     // everything the archive declares, together
};

// A SKILL.md file or a zip of skill folders ("<slug>/SKILL.md"). Throws PackageError when the upload is
// too large, not a readable archive, or hostile: unsafe paths, too many entries, oversize entries or an
// archive that inflates past the limits. A single Markdown file with unreadable front matter is refused
// too; inside an archive such a file is listed in `errors`.
Package read_package(const std::string& filename, const std::string& bytes, const PackageLimits& limits = {});

// A skill folder's name as an identifier: lower case letters, digits and hyphens; empty when none remain.
std::string slugify(const std::string& text);
bool valid_slug(const std::string& slug);
bool valid_utf8(const std::string& text);
// Characters (code points) of UTF-8 text.
size_t utf8_length(const std::string& text);

}  // namespace vesk::skills
