// The floor of start-up for any app on this web view: one window, one HTML sign-in form, nothing
// else. bench/startup runs it beside the app and reports the app's marks as ratios to it.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string>

#include "startup_trace.h"

namespace {

// The script sets the title inside a second, nested animation-frame callback, so at least one
// frame passes between the script running and the signal. The title handler in main compares
// against the same word "ready", so the two must change together.
constexpr const char* kPage = R"HTML(<!doctype html>
<html lang="en" style="color-scheme: dark"><head><meta charset="utf-8"><title>floor</title>
<style>body{margin:0;background:#0b0b0c;color:#eee;font:15px system-ui,sans-serif;display:grid;place-items:center;height:100vh}
form{display:grid;gap:12px;width:320px}input,button{padding:10px;border-radius:8px;border:1px solid #333;background:#151517;color:#eee}</style>
</head><body><form><h1>Sign in</h1><input placeholder="User name" autofocus><input type="password" placeholder="Password">
<button>Sign in</button></form>
<script>requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'ready'; }));</script>
</body></html>)HTML";

void write_stderr(const std::string& text) { (void)!::write(STDERR_FILENO, text.data(), text.size()); }

}  // namespace

int main(int argc, char** argv) {
  // Static storage lets the signal handlers below use the trace without capturing it; a lambda
  // with captures could not become the plain function pointer that G_CALLBACK needs.
  static brivan::StartupTrace trace(true, brivan::StartupTrace::process_start_ms(), write_stderr);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  trace.mark(brivan::StartupTrace::kWindowCreated);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // Matches the page's own #0b0b0c (0x0b is 11, 0x0c is 12), so the view does not change colour
  // when the page first paints.
  const GdkRGBA bg{11 / 255.0, 11 / 255.0, 12 / 255.0, 1};
  webkit_web_view_set_background_color(view, &bg);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Connected before the window is shown, so the first map is not missed. Returning FALSE lets
  // other handlers still receive the event.
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     trace.mark(brivan::StartupTrace::kWindowMapped);
                     return FALSE;
                   }),
                   nullptr);
  // Fires for "floor" as well as "ready", hence the comparison; the null check comes first because
  // a std::string cannot be built from null.
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer) {
                     const char* title = webkit_web_view_get_title(v);
                     if (title && std::string(title) == "ready")
                       trace.mark_at(brivan::StartupTrace::kScreenReady, brivan::StartupTrace::now_ms(), "login");
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
