#pragma once
#include <string>

namespace brivan {

inline constexpr const char* kScheme = "brivan";
inline constexpr const char* kOrigin = "brivan://localhost";

// The bridge object every page of ours gets before its own scripts run, carrying the run's key.
std::string bridge_script(const std::string& key);

// Sends link clicks meant for a new window (target "_blank", Ctrl or Shift) to the system's
// handler instead of the web view.
std::string link_interception_script();

// Present only when the start-up trace is on: the page then reports its start-up marks.
std::string trace_flag_script();

}  // namespace brivan
