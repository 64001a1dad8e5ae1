#include "policy.h"

#include <glib.h>

#include <array>
#include <memory>

namespace brivan {

std::string script_hash(std::string_view script) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
  std::array<guint8, 32> digest{};
  gsize len = digest.size();
  g_checksum_get_digest(sum, digest.data(), &len);
  g_checksum_free(sum);
  std::unique_ptr<gchar, decltype(&g_free)> b64(g_base64_encode(digest.data(), len), g_free);
  return std::string("'sha256-") + b64.get() + "'";
}

std::string content_security_policy(const std::vector<std::string>& script_hashes) {
  std::string script_src = "script-src 'self'";
  for (const auto& h : script_hashes) script_src += " " + h;
  const std::array<std::string, 7> directives = {
      "default-src 'self'",
      "img-src 'self' data: blob:",
      "font-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      script_src,
      "frame-src 'self' http: https:",
      "connect-src 'self' ipc: http://ipc.localhost http: https:",
  };
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

bool label_has_permissions(std::string_view label) {
  return label == "main" || (label.starts_with("viewer-") && label.size() > 7);
}

namespace {

// Each plugin's default set holds its harmless commands; writes to the system beyond these
// (clipboard writes, message dialogs, arbitrary file access) are not granted.
constexpr std::string_view kAllowed[] = {
    // application metadata
    "plugin:app|version", "plugin:app|name", "plugin:app|tauri_version", "plugin:app|identifier",
    // events
    "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
    // images
    "plugin:image|new", "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|rgba", "plugin:image|size",
    // menus (read side)
    "plugin:menu|new", "plugin:menu|items", "plugin:menu|get", "plugin:menu|is_enabled", "plugin:menu|text",
    // paths
    "plugin:path|resolve_directory", "plugin:path|resolve", "plugin:path|normalize", "plugin:path|join",
    "plugin:path|dirname", "plugin:path|extname", "plugin:path|basename", "plugin:path|is_absolute",
    // resources
    "plugin:resources|close",
    // tray (read side)
    "plugin:tray|get_by_id",
    // webviews
    "plugin:webview|get_all_webviews", "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:webview|create_webview_window",
    // windows: the default read-only set plus the four granted operations
    "plugin:window|get_all_windows", "plugin:window|scale_factor", "plugin:window|inner_position",
    "plugin:window|outer_position", "plugin:window|inner_size", "plugin:window|outer_size", "plugin:window|is_fullscreen",
    "plugin:window|is_minimized", "plugin:window|is_maximized", "plugin:window|is_focused", "plugin:window|is_visible",
    "plugin:window|title", "plugin:window|theme", "plugin:window|center", "plugin:window|close",
    "plugin:window|set_focus", "plugin:window|set_title",
    // persisted key-value store
    "plugin:store|load", "plugin:store|get_store", "plugin:store|get", "plugin:store|set", "plugin:store|has",
    "plugin:store|delete", "plugin:store|clear", "plugin:store|reset", "plugin:store|keys", "plugin:store|values",
    "plugin:store|entries", "plugin:store|length", "plugin:store|reload", "plugin:store|save",
    // dialogs: the save dialog only
    "plugin:dialog|save",
    // file system, confined to the allowed roots by the service itself
    "plugin:fs|open", "plugin:fs|read_file", "plugin:fs|write", "plugin:fs|write_file",
    // URL opener (scheme scope checked by the service)
    "plugin:opener|open_url",
    // clipboard: reading an image only
    "plugin:clipboard-manager|read_image",
    // the program's own commands
    "diag_mode", "diag_report", "trace_mark", "system_preferences",
    // certificates of https servers: inspected and trusted by the shell's own handshake
    "tls_inspect", "tls_trust", "tls_forget", "tls_stored",
    // the application's own desktop notifications
    "notify_send", "notify_withdraw",
};

}  // namespace

bool command_allowed(std::string_view label, std::string_view command) {
  if (!label_has_permissions(label)) return false;
  for (auto allowed : kAllowed) {
    if (allowed == command) return true;
  }
  return false;
}

}  // namespace brivan
