#pragma once
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// Parses a JSON-text column ("[]" when empty or broken).
json parse_json_column(const json& value, const json& fallback = json::array());

json skill_record(const json& row);
json project_record(const json& row);           // row of `projects` with file_count
json project_file_record(const json& row);      // row of `stored_files` with source project-files

// The project when the user may see it (owner, or shared with the user's department); 404 otherwise.
json require_project(Services& s, const User& u, const std::string& id);
// SQL condition (with two parameters: user id, department id) selecting the projects a user sees.
extern const char* kVisibleProjects;

// Server path from which a stored item's bytes download.
std::string download_url(const std::string& source, const std::string& id, const std::string& project_id = "");

}  // namespace vesk
