#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace brivan {

// "'sha256-…'" source expression of a script text, as script-src expects it.
std::string script_hash(std::string_view script);

// The content security policy sent with every HTML answer; `script_hashes` are the source
// expressions of the shell's own start-up scripts.
std::string content_security_policy(const std::vector<std::string>& script_hashes);

// Whether a window with this label gets the bridge's permission set ("main" and "viewer-*").
bool label_has_permissions(std::string_view label);

// Whether `command` is in the permission set granted to the window `label`.
bool command_allowed(std::string_view label, std::string_view command);

}  // namespace brivan
