#pragma once
#include <string>
#include <vector>

#include "http/http_types.h"
#include "skills/skill_package.h"

namespace vesk {

struct Services;

namespace skills {

// Puts the shipped definitions into `skill_factory` (refreshed on every start, so a reset brings back
// this build's version) and installs any built-in skill the database does not have yet. Administrators'
// edits of installed built-ins are kept.
void install_builtins(Services& s);

// Skills as administrators see them (every field, disabled ones included), in library order.
json list(Services& s);
json create(Services& s, const json& body);
json update(Services& s, const std::string& id, const json& body);
// Built-in skills cannot be deleted (409); grants of the skill are taken out of every role.
void remove(Services& s, const std::string& id);
// Back to the shipped definition: name, description, about, icon, tools and instructions.
void reset(Services& s, const std::string& id);

enum class OnConflict { Fail, Suffix, Overwrite };
// The preview of a package: what would be imported, what conflicts, what could not be read.
json preview(Services& s, const Package& package);
// Imports every readable skill in one transaction: {created, updated, skipped} (ids, or slugs when skipped).
json import(Services& s, const Package& package, OnConflict mode);

// The export of one skill (Markdown) and of several (a zip of "<slug>/SKILL.md" folders). Unknown ids: 404.
std::string export_one(Services& s, const std::string& id, ExportMode mode, std::string& filename);
std::string export_many(Services& s, const std::vector<std::string>& ids, ExportMode mode);

}  // namespace skills

// Administration of skills under /api/v1/admin/skills.
void register_skill_admin_routes(Router& r, Services& s);

}  // namespace vesk
