/*
 * Turns the JSON options for a new window into checked settings, or into an error text. Label,
 * page address and background colour can fail the request; other options that are absent or of the
 * wrong type fall back to defaults. Numbers are clamped before they become integers.
 */
#include "window_options.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "startup_scripts.h"

namespace brivan {

using nlohmann::json;

bool valid_window_label(const std::string& label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::optional<std::string> own_page(const std::string& url) {
  const std::string origin = kOrigin;
  if (url.empty()) return "/index.html";
  if (url.compare(0, origin.size(), origin) == 0) {
    const std::string rest = url.substr(origin.size());
    if (rest.empty()) return "/";
    if (rest.front() == '/' || rest.front() == '#' || rest.front() == '?') return rest.front() == '/' ? rest : "/" + rest;
    return std::nullopt;  // brivan://localhost.evil/…
  }
  // GLib returns a newly allocated string, or null when there is no scheme, so it is freed here.
  if (char* scheme = g_uri_parse_scheme(url.c_str())) {
    g_free(scheme);
    return std::nullopt;
  }
  // In a relative address a leading "//" introduces a host, not a path.
  if (url.starts_with("//") || url.starts_with("\\")) return std::nullopt;
  return url.front() == '/' ? url : "/" + url;
}

namespace {

// Clamped while still a double: converting an out-of-range double to an integer is undefined.
int clamped(double v, int lo, int hi) { return static_cast<int>(std::clamp(v, double(lo), double(hi))); }

// Rounds, then clamps: 127.5 gives 128, 300 gives 255 and -4 gives 0. Anything but a finite number
// throws, which parse_colour turns into a refusal.
unsigned char channel(const json& n) {
  if (!n.is_number()) throw std::invalid_argument("colour channel");
  const double v = n.get<double>();
  if (!std::isfinite(v)) throw std::invalid_argument("colour channel");
  return static_cast<unsigned char>(clamped(std::round(v), 0, 255));
}

// Channels are written one at a time, so `s` may be partly changed when this returns false; the
// caller then discards it.
bool parse_colour(const json& v, WindowSettings& s) {
  try {
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
      s.bg_r = channel(v[0]);
      s.bg_g = channel(v[1]);
      s.bg_b = channel(v[2]);
      s.bg_a = v.size() == 4 ? channel(v[3]) : 255;
      return true;
    }
    if (v.is_object()) {
      // A missing channel takes its default, so an empty object is opaque black, but a channel
      // that is present and null is refused.
      s.bg_r = channel(v.value("red", json(0)));
      s.bg_g = channel(v.value("green", json(0)));
      s.bg_b = channel(v.value("blue", json(0)));
      s.bg_a = channel(v.value("alpha", json(255)));
      return true;
    }
  } catch (const std::invalid_argument&) {
    return false;
  }
  if (v.is_string()) {
    // "#rgb", "#rrggbb" or "#rrggbbaa".
    std::string hex = v.get<std::string>();
    if (hex.empty() || hex.front() != '#') return false;
    hex.erase(0, 1);
    // Checked before std::stoi, which would throw on other characters or accept a sign or leading
    // space.
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return g_ascii_isxdigit(c); })) return false;
    // Short form doubles each digit: "f80" becomes "ff8800", that is 255, 136, 0.
    if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    if (hex.size() != 6 && hex.size() != 8) return false;
    auto at = [&](size_t i) { return static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)); };
    s.bg_r = at(0);
    s.bg_g = at(2);
    s.bg_b = at(4);
    s.bg_a = hex.size() == 8 ? at(6) : 255;
    return true;
  }
  return false;
}

}  // namespace

std::variant<WindowSettings, std::string> window_settings_from(const json& o, const std::string& default_title) {
  if (!o.is_object()) return std::string("options must be an object");
  WindowSettings s;
  auto text = [&](const char* key, const std::string& fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
  };
  auto flag = [&](const char* key, bool fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  // Fractions are cut off and the range is 1 to 16384, so 800.9 gives 800 and 20000 gives 16384.
  // The fallback is not clamped: an absent minWidth stays 0, while a given 0 becomes 1.
  auto size = [&](const char* key, int fallback) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return fallback;
    const double v = it->get<double>();
    return std::isfinite(v) ? clamped(v, 1, 16384) : fallback;
  };
  s.label = text("label", "");
  // A label that is absent or not a string arrives here empty and is refused, so callers must
  // supply one.
  if (!valid_window_label(s.label)) return "invalid window label: " + s.label;
  const auto page = own_page(text("url", ""));
  if (!page) return std::string("only the application's own pages can be opened in a window");
  s.url = *page;
  s.title = text("title", default_title);
  s.width = size("width", 800);
  s.height = size("height", 600);
  s.min_width = size("minWidth", 0);
  s.min_height = size("minHeight", 0);
  s.center = flag("center", false);
  s.resizable = flag("resizable", true);
  s.file_drop = flag("dragDropEnabled", true);
  // Absent or null leaves the default background of WindowSettings in place.
  if (auto it = o.find("backgroundColor"); it != o.end() && !it->is_null() && !parse_colour(*it, s))
    return std::string("invalid backgroundColor");
  return s;
}

}  // namespace brivan
