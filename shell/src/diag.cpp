#include "diag.h"

#include <glib.h>

#include <cstring>

namespace brivan {

std::string diag_mode_for(const char* value) {
  if (!value || !g_utf8_validate(value, -1, nullptr)) return "";
  if (std::strcmp(value, "scroll") == 0) return "scroll";
  if (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0 || std::strcmp(value, "idle") == 0) return "idle";
  return "";
}

std::string diag_report_line(const nlohmann::json& report) {
  // dump() without indent is compact; invalid UTF-8 in strings is replaced, never thrown on.
  return "DIAG " + report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace brivan
