#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "config.h"

namespace brivan {

// Window labels: ASCII letters, digits, "-", "/", ":" and "_".
bool valid_window_label(const std::string& label);

// The page of a new window: a path (with query and fragment) on our own origin, or nothing when
// the address points anywhere else.
std::optional<std::string> own_page(const std::string& url);

// Settings of a window the page asks for ("plugin:webview|create_webview_window" options), or the
// reason it cannot be created.
std::variant<WindowSettings, std::string> window_settings_from(const nlohmann::json& options,
                                                               const std::string& default_title);

}  // namespace brivan
