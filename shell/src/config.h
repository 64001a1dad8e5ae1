#pragma once
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "assets.h"

namespace brivan {

struct WindowSettings {
  std::string label;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool center = true;
  bool resizable = true;
  bool file_drop = true;  // intercept files dropped from the operating system
  unsigned char bg_r = 11, bg_g = 11, bg_b = 12, bg_a = 255;
  std::string url;  // path (and fragment) on our own origin
};

// Fixed at build time, read once at start-up.
struct AppConfig {
  std::string product_name;
  std::string executable;
  std::string version;
  std::string description;
  std::string identifier;
  std::string bridge_key;
  std::vector<std::string> startup_scripts;
  std::string csp;
  AssetTable assets;
  WindowSettings main_window;
};

// `assets` is the embedded asset table (the generated one in the program, a fixture in tests).
// `trace` adds the start-up script that tells the page to report its start-up marks.
AppConfig build_config(const std::string& bridge_key, std::span<const AssetRecord> assets, bool trace = false);

// Runs `fn` on a thread with an 8 MiB stack and waits for it. Returns false when the thread
// cannot be created.
bool run_on_startup_thread(const std::function<void()>& fn);

}  // namespace brivan
