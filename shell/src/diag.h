#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace brivan {

// Answer of `diag_mode` for a value of BRIVAN_DIAG (nullptr when unset): "scroll", "idle" or "".
// Exact, case-sensitive matches only; a value that is not valid UTF-8 counts as unset.
std::string diag_mode_for(const char* value);

// The standard-error line of `diag_report`: "DIAG " + compact JSON + "\n".
std::string diag_report_line(const nlohmann::json& report);

}  // namespace brivan
