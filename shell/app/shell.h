#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge.h"
#include "cert_trust.h"
#include "config.h"
#include "services.h"
#include "startup_trace.h"

namespace brivan {

struct Listener {
  std::string event;
  std::uint32_t id;
  std::uint32_t handler;
};

// One native window hosting one web view.
struct ShellWindow {
  WindowSettings settings;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<Listener> listeners;
  // Operating-system file drag in progress over this window.
  bool drag_active = false;
  bool drag_enter_pending = false;
  bool drag_dropping = false;
  bool drag_leave_pending = false;
  double drag_x = 0, drag_y = 0;
};

// The window shell: the web context, the custom scheme, the windows and the bridge.
class Shell {
 public:
  Shell(GtkApplication* app, AppConfig config, Services& services, CertTrust& trust, StartupTrace& trace,
        bool automation);
  ~Shell();

  ShellWindow* create_window(const WindowSettings& settings);
  void emit(ShellWindow& w, const std::string& event, const nlohmann::json& payload);
  // Brings the main window to the front (a second launch of the program lands here).
  void present_main();

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request);
  void bridge_call(WebKitURISchemeRequest* request, ShellWindow* w);
  void ui_call(WebKitURISchemeRequest* request, ShellWindow& caller, BridgeRequest call);
  BridgeReply window_call(ShellWindow& caller, const BridgeRequest& call);
  BridgeReply create_webview_window(const BridgeRequest& call);
  void save_dialog(WebKitURISchemeRequest* request, ShellWindow& caller, const BridgeRequest& call);
  void open_url(WebKitURISchemeRequest* request, const std::string& url);
  void read_clipboard_image(WebKitURISchemeRequest* request);
  // Makes the engine accept one certificate a person trusted for a host, in every window.
  void allow_certificate(const std::string& host, const std::string& pem);
  BridgeReply notification_call(const BridgeRequest& call);
  GIcon* notification_icon();
  void window_closed(ShellWindow* w);
  void wire_file_drop(ShellWindow& w);
  ShellWindow* find(const std::string& label);
  ShellWindow* find(WebKitWebView* view);

  friend struct ShellCallbacks;

  void set_window_icon();
  static nlohmann::json system_preferences();

  GtkApplication* app_;
  AppConfig config_;
  Services& services_;
  CertTrust& trust_;
  StartupTrace& trace_;
  bool entry_requested_ = false;
  bool automation_;
  bool automation_main_taken_ = false;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  std::uint32_t next_event_id_ = 1;
  GIcon* notification_icon_ = nullptr;
  GThreadPool* workers_ = nullptr;  // file I/O, decompression
  GThreadPool* store_queue_ = nullptr;  // one thread: store writes keep the page's order
};

// The machine has a GPU the web view can render with (a DRM render node).
bool has_gpu_render_node();

// Completes a scheme request from any thread (the answer is sent from the main thread).
void finish_request(WebKitURISchemeRequest* request, BridgeReply reply);

}  // namespace brivan
