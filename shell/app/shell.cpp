/*
 * Turns the embedded interface into windows: each one pairs a GTK toplevel with a web view that
 * loads pages over a private URI scheme. Scheme requests arrive on the main thread in serve, which
 * sends page assets to worker threads and bridge calls through bridge_call to a worker, the
 * single-threaded store queue or ui_call. Answers travel back through finish_raw, which hops to
 * the main thread, because GTK and WebKit objects are touched there. Events go the other way, as
 * scripts that emit runs in the page for its registered listeners. The window list and the
 * listeners have no lock, so they must stay on the main thread.
 */
#include "shell.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "assets.h"
#include "drop_folders.h"
#include "fs_scope.h"
#include "navigation.h"
#include "startup_scripts.h"
#include "window_options.h"

namespace brivan {

using nlohmann::json;

namespace {

// GLib callbacks carry one untyped pointer, so a closure is boxed on the heap to pass through
// them. Whoever queues the box gives it up, and the function that runs it deletes it.
struct Task {
  std::function<void()> run;
};

// Takes ownership before running, so the closure and whatever it captured are freed on the worker
// thread once it returns. An exception must not leave the closure, since the frames above it
// belong to GLib.
void run_task(gpointer data, gpointer) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  task->run();
}

// The new Task belongs to run_task from here on. Both pools were created with run_task as their
// function, and a pool with another function could not take these boxes.
void push(GThreadPool* pool, std::function<void()> fn) {
  g_thread_pool_push(pool, new Task{std::move(fn)}, nullptr);
}

// Returning G_SOURCE_REMOVE makes this a one-shot source. If it stayed installed, the next round
// of the loop would run a task that has already been deleted.
gboolean run_main_task(gpointer data) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  task->run();
  return G_SOURCE_REMOVE;
}

// Runs `fn` on the main thread, after what was queued there before it.
void push_to_main(std::function<void()> fn) { g_main_context_invoke(nullptr, run_main_task, new Task{std::move(fn)}); }

// One finished answer on its way to the main thread. It carries the request reference that serve
// took, and send_pending gives that reference back, so a request may go into a Pending once and
// must not be used afterwards.
struct Pending {
  WebKitURISchemeRequest* request;
  int status;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Runs on the main thread and hands the answer to WebKit. The response, stream and bytes each hold
// references to the next, so the local ones can be dropped at the end in any order.
gboolean send_pending(gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  // The response takes the body over: no second copy of a decompressed asset.
  auto* owned = new std::string(std::move(p->body));
  // The bytes point straight into the heap string, and the free function deletes that string when
  // the last reference goes, which may be long after this function returns. That is why the string
  // lives apart from the Pending, which dies here.
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The size is read from the string while the local reference on the bytes still keeps it alive,
  // so this must stay ahead of the unref calls below.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(p->status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, p->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : p->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_message_headers_append(headers, "Content-Type", p->content_type.c_str());
  // The response takes the header object over, which is why it is not freed here. Setting it
  // replaces the whole header set, so Content-Type is appended to it by hand just before.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(p->request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  // Balances the g_object_ref in serve. Answering the same request twice would drop a reference
  // nobody took.
  g_object_unref(p->request);
  return G_SOURCE_REMOVE;
}

// The common end of every answer, callable from workers as well as the main thread. On the main
// thread send_pending runs at once, before this returns; from a worker it is queued while the main
// loop runs. Either way the caller's hold on the request is over.
void finish_raw(WebKitURISchemeRequest* request, int status, std::string type,
                std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  auto* p = new Pending{request, status, std::move(type), std::move(headers), std::move(body)};
  g_main_context_invoke(nullptr, send_pending, p);
}

// Copies the headers into a map that no longer depends on the request, so it can be passed along
// freely. Names are lowered for lookup, and a repeated name keeps its last value: "X-Tag: a"
// followed by "x-tag: b" leaves one entry, x-tag with b. A request without headers gives an empty
// map.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  if (!h) return out;
  soup_message_headers_foreach(
      h,
      [](const char* name, const char* value, gpointer data) {
        std::string key = name;
        // The ASCII version ignores the locale, so a name is lowered the same way on each desktop.
        // Bytes outside ASCII pass through unchanged.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
        (*static_cast<std::map<std::string, std::string>*>(data))[key] = value;
      },
      &out);
  return out;
}

// Starts the user's default handler without blocking the window. The callback is moved to the heap
// because the launch outlives this call; it runs once, with no value on success and with the
// reason as text on failure.
void launch_uri(const std::string& url, std::function<void(std::optional<std::string>)> done) {
  auto* cb = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::optional<std::string>)>> cb(
            static_cast<std::function<void(std::optional<std::string>)>*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*cb)(std::nullopt);
        } else {
          // The message is copied before g_clear_error frees it.
          std::string why = error ? error->message : "cannot open the address";
          g_clear_error(&error);
          (*cb)(why);
        }
      },
      cb);
}

}  // namespace

// Looks for a render node by name: renderD128 counts, while card0 alone does not. A missing or
// unreadable /dev/dri means no. The answer is worked out on the first call and kept for the run,
// so main and create_window reach the same decision even if a device appears in between.
bool has_gpu_render_node() {
  static const bool found = [] {
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir) return false;
    bool any = false;
    while (const char* name = g_dir_read_name(dir)) {
      if (g_str_has_prefix(name, "renderD")) any = true;
    }
    g_dir_close(dir);
    return any;
  }();
  return found;
}

// Maps a reply onto HTTP: a failure becomes plain text under the reply's own status, raw bytes
// become an octet stream, and the rest is sent as JSON with status 200. It uses up the request's
// reference through finish_raw, so each bridge call must arrive here exactly once. The no-store
// header keeps one call's answer from being reused for another.
void finish_request(WebKitURISchemeRequest* request, BridgeReply reply) {
  std::vector<std::pair<std::string, std::string>> headers = {{"Cache-Control", "no-store"}};
  if (!reply.ok) {
    finish_raw(request, reply.status, "text/plain; charset=utf-8", std::move(headers), std::move(reply.error));
  } else if (reply.bytes) {
    finish_raw(request, 200, "application/octet-stream", std::move(headers), std::move(*reply.bytes));
  } else {
    // The replace handler swaps invalid UTF-8, such as a file name in an old encoding, for the
    // replacement character. The default handler would throw here, and on a worker nothing catches
    // it.
    finish_raw(request, 200, "application/json", std::move(headers),
               reply.value.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

// Signal handlers need plain functions; they reach the shell through the window's data.
struct ShellCallbacks {
  // create_window stores both pointers on the toplevel and on the web view. The shell pointer
  // stays until the widget dies, but window_closed clears the window pointer, so callbacks that
  // can arrive late must test window_of for null before using it.
  static Shell* shell_of(GObject* o) { return static_cast<Shell*>(g_object_get_data(o, "brivan-shell")); }
  static ShellWindow* window_of(GObject* o) { return static_cast<ShellWindow*>(g_object_get_data(o, "brivan-window")); }

  // The toplevel's destroy signal is the one place where a window leaves the shell, whether the
  // user, the page or the toolkit closed it.
  static void destroyed(GtkWidget* widget, gpointer) { shell_of(G_OBJECT(widget))->window_closed(window_of(G_OBJECT(widget))); }

  // A null answer tells WebKit that no new view will be made for a page's request to open one.
  static GtkWidget* create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // A new document starts with no listeners: the old page's callbacks are gone.
    ShellWindow* w = window_of(G_OBJECT(view));
    // Waits for the commit and not the start of a load: a navigation that is refused or turns into
    // a download leaves the old document in place, and its listeners must go on working.
    if (w && event == WEBKIT_LOAD_COMMITTED) w->listeners.clear();
  }

  static NavigationKind kind_of(WebKitNavigationType type) {
    switch (type) {
      case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationKind::link_click;
      case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationKind::form_submit;
      case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationKind::back_forward;
      case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationKind::reload;
      case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationKind::form_resubmit;
      default: return NavigationKind::other;
    }
  }

  // Asks the window's own document (in a script world of ours, out of the page's reach) which
  // addresses it has framed, then lets an http(s) load through only on one of those origins: a
  // preview may move within its server, never elsewhere, and the main document never leaves ours.
  static void check_framed_origin(WebKitWebView* view, WebKitPolicyDecision* decision, std::string url) {
    // Keeps what the script's callback needs, because the answer arrives after decide_policy has
    // returned.
    struct Ctx {
      WebKitPolicyDecision* decision;
      std::string url;
    };
    // WebKit drops its own reference once the signal handler is done. This one keeps the decision
    // alive until the callback has used or ignored it, and the callback then releases it.
    g_object_ref(decision);
    webkit_web_view_evaluate_javascript(
        view, "JSON.stringify(Array.from(document.querySelectorAll('iframe[src]'), (f) => f.src))", -1,
        "brivan-shell", nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
          // A script that fails, a result that is not a string or text that is not an array leaves
          // this list empty. The verdict then rests on what framed_origin_allows makes of no
          // framed addresses.
          std::vector<std::string> framed;
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
            if (jsc_value_is_string(value)) {
              gchar* text = jsc_value_to_string(value);
              // Parsing with exceptions turned off yields a discarded value on bad input, which is
              // not an array. A throw would have to unwind through WebKit's C frames.
              const json list = json::parse(text, nullptr, false);
              g_free(text);
              if (list.is_array())
                for (const auto& item : list)
                  if (item.is_string()) framed.push_back(item.get<std::string>());
            }
            g_object_unref(value);
          }
          // One of the two calls must be made on each path through here, otherwise the frame's
          // load would hang without an outcome.
          if (framed_origin_allows(ctx->url, framed)) webkit_policy_decision_use(ctx->decision);
          else webkit_policy_decision_ignore(ctx->decision);
          g_object_unref(ctx->decision);
        },
        new Ctx{decision, std::move(url)});
  }

  // Returning FALSE leaves the decision to WebKit, which goes ahead with the load; TRUE says it
  // was settled here or will be settled later. Responses are handled first because the cast to a
  // navigation decision further down does not hold for them.
  static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // Frames and subresources pass; only the document that fills the window is checked again at
      // this stage. That catches a main document whose address changed after its navigation was
      // let through, for example by a redirect.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      WebKitURIRequest* req = webkit_response_policy_decision_get_request(response);
      if (req && main_document_allowed(webkit_uri_request_get_uri(req))) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const std::string uri = req ? webkit_uri_request_get_uri(req) : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Pages open no windows of their own; the application asks the shell for viewer windows.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    switch (decide_navigation(uri, kind_of(webkit_navigation_action_get_navigation_type(action)),
                              webkit_navigation_action_is_user_gesture(action))) {
      case NavigationVerdict::allow:
        return FALSE;
      case NavigationVerdict::open_outside:
        webkit_policy_decision_ignore(decision);
        // The result is dropped because no bridge call is waiting for it. Compare open_url, where
        // the page asked and is told of a failure.
        launch_uri(uri, [](std::optional<std::string>) {});
        return TRUE;
      case NavigationVerdict::check_frame_origin:
        check_framed_origin(view, decision, uri);
        // TRUE although nothing is decided yet: the callback in check_framed_origin settles it.
        // Returning FALSE would let the load start before the check had answered.
        return TRUE;
      // Leaves the switch for the shared ignore below, so a refused address and any verdict
      // without a case of its own end the same way.
      case NavigationVerdict::refuse:
        break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // First step of a file drag. The first motion of a foreign drag marks it active and asks for its
  // file list; drag_data reports the enter once the list is there, and later motions report
  // drag-over. Returning FALSE passes the drag on to the web view's own handler, TRUE keeps it
  // here.
  static gboolean drag_motion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer) {
    ShellWindow* w = window_of(G_OBJECT(widget));
    if (!w) return FALSE;
    if (!w->drag_active) {
      // Drags started inside the page (HTML5) have a source widget and stay the page's.
      if (gtk_drag_get_source_widget(ctx) != nullptr) return FALSE;
      GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
      // Text or an image dragged in from another program offers no URI list and is left to the
      // page.
      if (!g_list_find(gdk_drag_context_list_targets(ctx), uri_list)) return FALSE;
      w->drag_active = true;
      w->drag_enter_pending = true;
      w->drag_x = x;
      w->drag_y = y;
      // The data comes later, through drag_data. Until then drag_enter_pending holds back
      // drag-over, so the page never hears of a move before the enter it belongs to.
      gtk_drag_get_data(widget, ctx, uri_list, time);
    } else {
      // The pointer came back before the idle callback ran, so the leave is taken back and the
      // page sees one unbroken drag.
      w->drag_leave_pending = false;
      w->drag_x = x;
      w->drag_y = y;
      if (!w->drag_enter_pending) shell_of(G_OBJECT(widget))->emit(*w, "brivan://drag-over", {{"position", {{"x", x}, {"y", y}}}});
    }
    // GTK expects a status for each motion that is handled here; it tells the source that a copy
    // would be accepted at this point.
    gdk_drag_status(ctx, GDK_ACTION_COPY, time);
    return TRUE;
  }

  // Reports the leave that drag_leave put off, provided that no motion or drop has cancelled it
  // since. The window may have closed in the meantime, in which case only the widget reference is
  // released.
  static gboolean finish_leave(gpointer data) {
    auto* widget = static_cast<GtkWidget*>(data);
    ShellWindow* w = window_of(G_OBJECT(widget));
    if (w && w->drag_leave_pending && !w->drag_dropping) {
      w->drag_leave_pending = false;
      w->drag_active = false;
      w->drag_enter_pending = false;
      shell_of(G_OBJECT(widget))->emit(*w, "brivan://drag-leave", json::object());
    }
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
  }

  static void drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
    ShellWindow* w = window_of(G_OBJECT(widget));
    if (!w) return;
    if (!w->drag_active) return;
    // This signal has no return value to claim it with, so the emission is stopped by name to keep
    // the web view's own handler out. The test on drag_active above leaves the page's own drags
    // untouched.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends a leave right before a drop: only a leave not followed by a drop counts.
    w->drag_leave_pending = true;
    // Waiting for an idle moment lets a drop that follows directly get in first. For a drop the
    // order is leave, which sets the flag, then drag_drop, which clears it, then finish_leave,
    // which finds nothing to report. The widget reference is released there.
    g_idle_add(finish_leave, g_object_ref(widget));
  }

  // Claims the drop and asks for the file list again. TRUE is a promise that gtk_drag_finish will
  // follow, and drag_data keeps it once the list has arrived.
  static gboolean drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer) {
    ShellWindow* w = window_of(G_OBJECT(widget));
    if (!w) return FALSE;
    if (!w->drag_active) return FALSE;
    w->drag_leave_pending = false;
    w->drag_dropping = true;
    w->drag_x = x;
    w->drag_y = y;
    gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  // Receives the list asked for by either drag_motion or drag_drop and tells them apart by
  // drag_dropping. The position comes from the window's stored values, not from this signal's own
  // coordinates, so the page gets the last point the pointer was seen at.
  static void drag_data(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time,
                        gpointer) {
    ShellWindow* w = window_of(G_OBJECT(widget));
    if (!w) return;
    if (!w->drag_active) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    json paths = json::array();
    std::vector<std::string> dropped;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u; ++u) {
        if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
          paths.push_back(path);
          dropped.emplace_back(path);
          g_free(path);
        }
      }
      g_strfreev(uris);
    }
    Shell* shell = shell_of(G_OBJECT(widget));
    const json position = {{"x", w->drag_x}, {"y", w->drag_y}};
    if (w->drag_dropping) {
      // The state is reset before anything is reported, so the next drag starts from the beginning
      // whether or not this one brought files.
      w->drag_dropping = false;
      w->drag_active = false;
      w->drag_enter_pending = false;
      // Success means at least one usable path. The FALSE after it says the source must not delete
      // its originals, since the drop is a copy.
      gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
      // A drop without local files ends as a leave, so that a page which already heard the enter
      // can take its drop hint down.
      if (paths.empty()) shell->emit(*w, "brivan://drag-leave", json::object());
      else
        shell->emit(*w, "brivan://drag-drop",
                    {{"paths", paths}, {"position", position}, {"folders", dropped_folders(shell->services_.scope(), dropped)}});
    } else if (w->drag_enter_pending) {
      // From here on drag_motion may report drag-over.
      w->drag_enter_pending = false;
      shell->emit(*w, "brivan://drag-enter", {{"paths", paths}, {"position", position}});
    }
  }

  static WebKitWebView* automation_view(WebKitAutomationSession*, gpointer self) {
    auto* shell = static_cast<Shell*>(self);
    // The driver's first browsing context is the main window; later ones get a window of their own.
    if (!shell->automation_main_taken_) {
      shell->automation_main_taken_ = true;
      // If the main window is already gone, control falls through and the driver gets a fresh
      // window instead.
      if (ShellWindow* main = shell->find("main")) return main->view;
    }
    static int n = 0;
    WindowSettings s = shell->config_.main_window;
    // The counter is static, so labels run automation-1, automation-2 and do not repeat within the
    // process. The copied settings still say "main" at this point; keeping that label would
    // confuse find, and closing the extra window would end the application.
    s.label = "automation-" + std::to_string(++n);
    s.file_drop = false;
    return shell->create_window(s)->view;
  }

  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* shell = static_cast<Shell*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->config_.executable.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Connected per session, because it is the session that asks for views. Until this runs, a
    // driver has no way to reach a window.
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), self);
  }
};

// Sets up what the windows share: the web context with its scheme, the trusted certificates, the
// notification action and the thread pools. No window exists until create_window is called. Many
// callbacks registered here hold a bare pointer to the shell, so the object must not move and its
// destructor has to undo those that outlive it.
Shell::Shell(GtkApplication* app, AppConfig config, Services& services, CertTrust& trust, StartupTrace& trace,
             bool automation)
    : app_(app), config_(std::move(config)), services_(services), trust_(trust), trace_(trace), automation_(automation) {
  set_window_icon();
  // The page keeps nothing in the engine's storage: the key-value file is the only persistence.
  context_ = webkit_web_context_new_ephemeral();
  // The bare pointer has no destroy notice, so the shell must stay alive as long as requests can
  // arrive. main sees to that by resetting it only after the event loop has returned.
  webkit_web_context_register_uri_scheme(context_, kScheme, &Shell::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Counting as secure gives the interface the web features that engines limit to secure contexts.
  // The CORS setting on the next line lets pages make cross-origin requests to the scheme under
  // the usual CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(ShellCallbacks::automation_started), this);
  }
  // Certificates trusted in earlier runs hold for every request of every window from the start;
  // one trusted now holds from the moment the page hears it was (the answer is sent after this).
  for (const auto& [host, pem] : trust_.stored_for_engine()) allow_certificate(host, pem);
  // Certificate commands run on a worker, so the hook hops to the main thread before it touches
  // the web context. Host and certificate are copied into the closure, as the references end with
  // the call.
  trust_.set_apply([this](const std::string& host, const std::string& pem) {
    push_to_main([this, host, pem] { allow_certificate(host, pem); });
  });
  // Activating an answer's notification opens its conversation in the main window.
  GSimpleAction* open = g_simple_action_new("open-conversation", G_VARIANT_TYPE_STRING);
  g_signal_connect(open, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer self) {
                     auto* shell = static_cast<Shell*>(self);
                     // The window is brought forward first, then the page is told which
                     // conversation to show. The target is the tag that notification_call attached
                     // to the notification.
                     shell->present_main();
                     if (ShellWindow* main = shell->find("main"))
                       shell->emit(*main, "brivan://open-conversation",
                                   {{"conversation_id", g_variant_get_string(target, nullptr)}});
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(open));
  // The application's action map keeps its own reference.
  g_object_unref(open);
  // Up to four jobs run at once here and may finish in any order, which suits assets, certificate
  // checks and services other than the store.
  workers_ = g_thread_pool_new(run_task, nullptr, 4, FALSE, nullptr);
  // A single thread keeps store commands in the order the main thread queued them, so a read sent
  // after a write runs after that write. Raising the thread count would lose that order.
  store_queue_ = g_thread_pool_new(run_task, nullptr, 1, TRUE, nullptr);

  GtkCssProvider* css = gtk_css_provider_new();
  // Matches the style class that create_window gives each toplevel, so the window is dark behind
  // the web view too.
  gtk_css_provider_load_from_data(css, "window.brivan { background-color: #0b0b0c; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  // The desktop's "reduce animations" switch reaches every open page as it changes.
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-enable-animations",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     auto* shell = static_cast<Shell*>(self);
                     // Read once for all windows; the same values are sent to each page that
                     // listens.
                     const json prefs = shell->system_preferences();
                     for (auto& w : shell->windows_) shell->emit(*w, "brivan://system-preferences", prefs);
                   }),
                   this);
}

// First cuts the callbacks that hold this pointer: the certificate hook, the action and the
// settings signal, whose objects live on after the shell. Then it frees the pools. Queued jobs
// still use config_, services_ and trust_, so those must be alive until the last line is done.
Shell::~Shell() {
  trust_.set_apply(nullptr);
  g_action_map_remove_action(G_ACTION_MAP(app_), "open-conversation");
  if (notification_icon_) g_object_unref(notification_icon_);
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  // FALSE lets the queued jobs run and TRUE waits for them. A store write accepted before the
  // window closed is therefore carried out, and main can flush the services afterwards.
  g_thread_pool_free(workers_, FALSE, TRUE);
  g_thread_pool_free(store_queue_, FALSE, TRUE);
}

// Labels must be unique for this to be meaningful; create_webview_window refuses a duplicate. The
// pointer is borrowed and lasts until window_closed removes the window, so don't keep it across a
// return to the main loop.
ShellWindow* Shell::find(const std::string& label) {
  for (auto& w : windows_)
    if (w->settings.label == label) return w.get();
  return nullptr;
}

// Lets serve tell which window a request came from. A view whose window has closed is no longer
// listed and gives null.
ShellWindow* Shell::find(WebKitWebView* view) {
  for (auto& w : windows_)
    if (w->view == view) return w.get();
  return nullptr;
}

// Builds the window, wires it, starts the load and only then adds it to the list. The result is
// owned by windows_; each entry is a separate heap object, so the pointer stays good when the
// vector grows, until the window closes. The label must not be in use already.
ShellWindow* Shell::create_window(const WindowSettings& s) {
  auto w = std::make_unique<ShellWindow>();
  w->settings = s;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge (and its key) only ever reaches pages of our own origin.
  const std::string own_pages = std::string(kOrigin) + "/*";
  const gchar* allow[] = {own_pages.c_str(), nullptr};
  for (const auto& source : config_.startup_scripts) {
    // Top frame only, so a framed preview does not receive the bridge, and at document start, so
    // the bridge is there before the page's own scripts run.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  WebKitSettings* settings = webkit_settings_new();
  // Without a GPU, compositing runs on a software GL stack and costs more than it saves:
  // scrolling a long answer measured two to four times smoother with it off.
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  // The context and the automation flag can be set only while the view is being constructed, hence
  // g_object_new with properties in place of a simple constructor and later setters.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                         "settings", settings, "is-controlled-by-automation", automation_, nullptr));
  g_object_unref(content);
  g_object_unref(settings);

  // GdkRGBA wants fractions from 0 to 1. Dividing by 255.0 keeps them: 11 becomes about 0.043,
  // where an integer division would give 0.
  const GdkRGBA bg{s.bg_r / 255.0, s.bg_g / 255.0, s.bg_b / 255.0, s.bg_a / 255.0};
  webkit_web_view_set_background_color(w->view, &bg);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Ties the application's life to its windows: the event loop goes on while at least one is
  // attached.
  gtk_window_set_application(GTK_WINDOW(w->window), app_);
  const bool main = s.label == "main";
  if (main && trace_.enabled()) {
    trace_.mark(StartupTrace::kWindowCreated);
    // Connected only for the main window of a traced run. FALSE lets the event travel on to GTK's
    // own handling.
    g_signal_connect(w->window, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                       ShellCallbacks::shell_of(G_OBJECT(widget))->trace_.mark(StartupTrace::kWindowMapped);
                       return FALSE;
                     }),
                     nullptr);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(w->window), "brivan");
  gtk_window_set_title(GTK_WINDOW(w->window), s.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), s.width, s.height);
  gtk_window_set_resizable(GTK_WINDOW(w->window), s.resizable);
  if (s.min_width > 0 || s.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = s.min_width;
    hints.min_height = s.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (s.center) gtk_window_set_position(GTK_WINDOW(w->window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  // Must come before the signals are connected and the load begins, since the handlers find the
  // shell and the window through these two entries.
  for (GObject* o : {G_OBJECT(w->window), G_OBJECT(w->view)}) {
    g_object_set_data(o, "brivan-shell", this);
    g_object_set_data(o, "brivan-window", w.get());
  }
  g_signal_connect(w->window, "destroy", G_CALLBACK(ShellCallbacks::destroyed), nullptr);
  g_signal_connect(w->view, "create", G_CALLBACK(ShellCallbacks::create), nullptr);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(ShellCallbacks::decide_policy), nullptr);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(ShellCallbacks::load_changed), nullptr);
  if (s.file_drop) wire_file_drop(*w);

  // The configured address is a path that starts with a slash, because it is appended straight to
  // the origin. The load only begins here; its scheme request comes in through the main loop, by
  // which time the window is in windows_ and find can see it.
  webkit_web_view_load_uri(w->view, (std::string(kOrigin) + s.url).c_str());
  gtk_widget_show_all(w->window);
  gtk_window_present(GTK_WINDOW(w->window));
  gtk_widget_grab_focus(GTK_WIDGET(w->view));

  windows_.push_back(std::move(w));
  return windows_.back().get();
}

// The four handlers share the drag fields of one window and work only as a set: without
// drag-motion, for instance, drag_active would stay false and the other three would do nothing.
// They run ahead of the web view's own handlers and can therefore keep a file drag from it.
void Shell::wire_file_drop(ShellWindow& w) {
  GtkWidget* view = GTK_WIDGET(w.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(ShellCallbacks::drag_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(ShellCallbacks::drag_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(ShellCallbacks::drag_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(ShellCallbacks::drag_data), nullptr);
}

void Shell::window_closed(ShellWindow* w) {
  // Read now, because erasing the entry below frees the window record that w points to.
  const bool main = w->settings.label == "main";
  // Clear the back pointers: late drag callbacks may still hold the widgets.
  for (GObject* o : {G_OBJECT(w->window), G_OBJECT(w->view)}) g_object_set_data(o, "brivan-window", nullptr);
  std::erase_if(windows_, [w](const auto& p) { return p.get() == w; });
  // Closing the main window ends the application, viewer windows included.
  if (main) g_application_quit(G_APPLICATION(app_));
}

// Runs one script per matching listener, and none if nobody listens. Call it on the main thread
// only. Nothing waits for the script, so an error in the page goes unnoticed here.
void Shell::emit(ShellWindow& w, const std::string& event, const json& payload) {
  for (const auto& l : w.listeners) {
    if (l.event != event) continue;
    const json message = {{"event", event}, {"id", l.id}, {"payload", payload}};
    // For handler 7 and id 3 this builds
    // window.__BRIVAN_IPC__&&window.__BRIVAN_IPC__.__dispatch(7,{"event":...,"id":3,"payload":...}).
    // The test in front turns the call into a no-op on a page without the bridge. The payload goes
    // in as JSON, so quotes and line breaks inside strings arrive escaped.
    const std::string script = "window.__BRIVAN_IPC__&&window.__BRIVAN_IPC__.__dispatch(" + std::to_string(l.handler) +
                               "," + message.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

json Shell::system_preferences() {
  // The switch is stored the other way round from what the page is told: animations on gives
  // reduce_motion false.
  gboolean animations = TRUE;
  g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &animations, nullptr);
  // The interface is dark by design, whatever the desktop's theme: only motion follows it.
  return {{"reduce_motion", !animations}};
}

// Shared by a second launch and by a clicked notification. It does nothing once the main window is
// gone.
void Shell::present_main() {
  if (ShellWindow* main = find("main")) {
    gtk_window_present_with_time(GTK_WINDOW(main->window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(main->view));
  }
}

void Shell::allow_certificate(const std::string& host, const std::string& pem) {
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
  if (!cert) {
    // A damaged entry trusts nothing; the connect screen then asks again.
    g_clear_error(&error);
    return;
  }
  // The exception covers this certificate for this host only, and because it is set on the shared
  // context it reaches every window.
  webkit_web_context_allow_tls_certificate_for_host(context_, cert, host.c_str());
  g_object_unref(cert);
}

// Serves both sending and withdrawing, so the two build the id in the same way: tag 42 becomes
// answer-42 in each. The tag limit counts bytes, so text outside ASCII reaches it with fewer
// characters.
BridgeReply Shell::notification_call(const BridgeRequest& call) {
  const std::string tag = string_arg(call, "tag");
  // One notification per conversation: a newer one under the same id replaces the older.
  if (tag.empty() || tag.size() > 200) return BridgeReply::fail("argument tag must be 1 to 200 characters");
  const std::string id = "answer-" + tag;
  if (!g_application_get_dbus_connection(G_APPLICATION(app_))) return BridgeReply::fail("no session bus for notifications");
  if (call.command == "notify_withdraw") {
    g_application_withdraw_notification(G_APPLICATION(app_), id.c_str());
    return BridgeReply::json(nullptr);
  }
  const std::string title = string_arg(call, "title");
  // The body is optional, but one that is not a string throws, and ui_call turns that into an
  // error reply.
  const std::string body = call.args.value("body", std::string());
  GNotification* n = g_notification_new(title.c_str());
  if (!body.empty()) g_notification_set_body(n, body.c_str());
  if (GIcon* icon = notification_icon()) g_notification_set_icon(n, icon);
  // The tag travels as the action's target and comes back to the handler set up in the
  // constructor. The new variant is floating and is taken over by the notification.
  g_notification_set_default_action_and_target_value(n, "app.open-conversation", g_variant_new_string(tag.c_str()));
  g_application_send_notification(G_APPLICATION(app_), id.c_str(), n);
  g_object_unref(n);
  return BridgeReply::json(nullptr);
}

// Keeps the icon after the first success. A failure is not remembered: the function returns null,
// the notification goes out without an icon, and the next one tries again.
GIcon* Shell::notification_icon() {
  if (notification_icon_) return notification_icon_;
  // The installed theme icon when there is one; else the brand mark, written once where the
  // notification service can read it (it takes a file, not bytes).
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), config_.identifier.c_str()))
    return notification_icon_ = g_themed_icon_new(config_.identifier.c_str());
  const AssetRecord* record = config_.assets.find("/icon-192.png");
  if (!record) return nullptr;
  try {
    const std::string dir = std::string(g_get_user_cache_dir()) + "/" + config_.identifier;
    const std::string file = dir + "/icon-192.png";
    const std::string png = decompress(*record);
    std::string written;
    try {
      written = read_regular_file(file, png.size() + 1);
    } catch (const std::exception&) {
      // Absent or unreadable: written below.
    }
    // Compares contents, so an unchanged file is left alone, while a missing, cut short or
    // outdated one is written anew.
    if (written != png) {
      g_mkdir_with_parents(dir.c_str(), 0700);
      replace_file(file, png);
    }
    GFile* f = g_file_new_for_path(file.c_str());
    // Reached only when the file holds the right bytes, because a failed write jumps to the catch
    // block and leaves the cached pointer null.
    notification_icon_ = g_file_icon_new(f);
    g_object_unref(f);
  } catch (const std::exception&) {
    // A notification without an icon still tells its news.
  }
  return notification_icon_;
}

void Shell::set_window_icon() {
  // The installed theme icon when there is one (the desktop entry names it), else the brand
  // mark the interface carries anyway.
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), config_.identifier.c_str())) {
    gtk_window_set_default_icon_name(config_.identifier.c_str());
    return;
  }
  const AssetRecord* record = config_.assets.find("/icon-192.png");
  if (!record) return;
  try {
    const std::string png = decompress(*record);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The loader may give its final picture only after a successful close, so both steps must
    // succeed before the pixbuf is asked for. The pixbuf belongs to the loader, which is released
    // after the window default has been set.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  } catch (const std::exception&) {
    // A window without an icon is still a window.
  }
}

void Shell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<Shell*>(self)->serve(request);
}

// Runs on the main thread for each request and must not block. The extra reference keeps the
// request alive while a worker or a dialog prepares the answer; send_pending releases it, so every
// path from here has to end in finish_raw exactly once.
void Shell::serve(WebKitURISchemeRequest* request) {
  g_object_ref(request);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  // One fixed origin: brivan://localhost.
  if (!uri.starts_with(std::string(kOrigin) + "/") && uri != kOrigin) {
    finish_raw(request, 404, "text/plain", {}, "not found");
    return;
  }
  if (path.starts_with(kBridgePath)) {
    // The calling window is found from the view that sent the request, not from anything the page
    // wrote, and its label is what parse_bridge_call is given later.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    ShellWindow* w = view ? find(view) : nullptr;
    if (!w) {
      finish_raw(request, 403, "text/plain", {}, "unknown window");
      return;
    }
    bridge_call(request, w);
    return;
  }
  if (!entry_requested_) {
    // The first page request of the run is the entry page of the main window.
    entry_requested_ = true;
    trace_.mark(StartupTrace::kEntryRequested);
  }
  push(workers_, [this, request, path] {
    try {
      // Several workers read config_ at the same time without a lock, so the asset table and the
      // policy must not change after construction.
      AssetResponse r = serve_asset(config_.assets, path, config_.csp);
      if (trace_.enabled())
        if (const AssetRecord* record = config_.assets.find(r.path)) trace_.asset_served(r.path, record->size);
      finish_raw(request, r.status, r.content_type, std::move(r.headers), std::move(r.body));
    } catch (const std::exception& ex) {
      // An exception must not leave the job, and the page still needs an answer, so it becomes a
      // 500 with the reason as text.
      finish_raw(request, 500, "text/plain", {}, ex.what());
    }
  });
}

// Checks the method, reads the body, has the call parsed with the run's key and the window's
// label, then routes it by command. Each refusal answers and returns at once, so a request is
// never both refused and executed.
void Shell::bridge_call(WebKitURISchemeRequest* request, ShellWindow* w) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::strcmp(method, "POST") != 0) {
    finish_request(request, BridgeReply::fail("bridge calls must be POST", 405));
    return;
  }
  std::string read_error;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::optional<std::string> body = read_body(stream, read_error);
  if (stream) g_object_unref(stream);
  if (!body) {
    finish_request(request, BridgeReply::fail("cannot read the request body: " + read_error));
    return;
  }
  auto parsed = parse_bridge_call(config_.bridge_key, w->settings.label, webkit_uri_scheme_request_get_path(request),
                                  request_headers(request), std::move(*body));
  // Parsing gives either a finished refusal or a call, and the refusal already carries its status
  // and text.
  if (auto* refused = std::get_if<BridgeReply>(&parsed)) {
    finish_request(request, std::move(*refused));
    return;
  }
  BridgeRequest call = std::move(std::get<BridgeRequest>(parsed));
  if (CertTrust::handles(call.command)) {
    // A handshake may take seconds: never on the main thread.
    push(workers_, [this, request, call = std::move(call)] { finish_request(request, trust_.call(call)); });
    return;
  }
  if (Services::handles(call.command)) {
    // Store commands share the single-threaded queue to keep their order; the other services may
    // overtake one another on the workers.
    GThreadPool* pool = Services::is_store(call.command) ? store_queue_ : workers_;
    // The closure takes the call and the request but not the window, which may be closed and freed
    // before a worker gets to it.
    push(pool, [this, request, call = std::move(call)] { finish_request(request, services_.call(call)); });
    return;
  }
  // The remaining commands need GTK, so they run right here on the main thread, where the window
  // found in serve is still valid.
  ui_call(request, *w, std::move(call));
}

// Each branch hands the request over once, either with an immediate answer or to a dialog, launch
// or clipboard callback that answers later. Exceptions become error replies in the catch blocks
// below, so a branch may throw only before it has passed the request on; after that the page would
// be answered twice.
void Shell::ui_call(WebKitURISchemeRequest* request, ShellWindow& caller, BridgeRequest call) {
  try {
    const std::string& cmd = call.command;
    if (cmd == "plugin:dialog|save") return save_dialog(request, caller, call);
    if (cmd == "plugin:opener|open_url") return open_url(request, string_arg(call, "url"));
    if (cmd == "plugin:clipboard-manager|read_image") return read_clipboard_image(request);
    if (cmd == "plugin:webview|create_webview_window") return finish_request(request, create_webview_window(call));
    if (cmd.starts_with("plugin:window|")) return finish_request(request, window_call(caller, call));
    if (cmd == "plugin:webview|get_all_webviews") {
      json all = json::array();
      for (auto& w : windows_) all.push_back({{"label", w->settings.label}, {"windowLabel", w->settings.label}});
      return finish_request(request, BridgeReply::json(all));
    }
    if (cmd == "system_preferences") return finish_request(request, BridgeReply::json(system_preferences()));
    if (cmd == "notify_send" || cmd == "notify_withdraw") return finish_request(request, notification_call(call));
    if (cmd == "plugin:event|listen") {
      const std::string event = string_arg(call, "event");
      const auto handler = arg(call, "handler").get<std::uint32_t>();
      // Ids come from one counter for all windows, so no two listeners of the run share one. The
      // page gets the id back and uses it to unlisten.
      const auto id = next_event_id_++;
      caller.listeners.push_back({event, id, handler});
      return finish_request(request, BridgeReply::json(id));
    }
    if (cmd == "plugin:event|unlisten") {
      const auto id = arg(call, "eventId").get<std::uint32_t>();
      // Looks only in the caller's own list: a page cannot remove another window's listener, and
      // an unknown id changes nothing.
      std::erase_if(caller.listeners, [id](const Listener& l) { return l.id == id; });
      return finish_request(request, BridgeReply::json(nullptr));
    }
    if (cmd == "plugin:event|emit" || cmd == "plugin:event|emit_to") {
      const std::string event = string_arg(call, "event");
      const json payload = call.args.value("payload", json(nullptr));
      // Page events stay in the application's own namespace of names.
      if (event.starts_with("brivan://")) throw std::runtime_error("reserved event name " + event);
      for (auto& w : windows_) {
        // A target without a label falls back to each window's own label and so matches them all.
        // With {"label":"viewer"} only that window gets the event; with no target, or one that is
        // not an object, emit_to behaves like emit.
        if (cmd == "plugin:event|emit_to" && call.args.contains("target") && call.args["target"].is_object() &&
            call.args["target"].value("label", w->settings.label) != w->settings.label)
          continue;
        emit(*w, event, payload);
      }
      return finish_request(request, BridgeReply::json(nullptr));
    }
    finish_request(request, BridgeReply::fail("unknown command " + cmd, 404));
  } catch (const json::exception& ex) {
    // JSON errors derive from std::exception, so this handler has to stand first to add the
    // command's name.
    finish_request(request, BridgeReply::fail("invalid arguments for " + call.command + ": " + ex.what()));
  } catch (const std::exception& ex) {
    finish_request(request, BridgeReply::fail(ex.what()));
  }
}

// Applies a window command to the window named by the label argument, or to the caller when there
// is none. Queries return from their own branch; commands that only act fall through to the null
// reply at the end.
BridgeReply Shell::window_call(ShellWindow& caller, const BridgeRequest& call) {
  const std::string op = call.command.substr(std::strlen("plugin:window|"));
  if (op == "get_all_windows") {
    json labels = json::array();
    for (auto& w : windows_) labels.push_back(w->settings.label);
    return BridgeReply::json(labels);
  }
  ShellWindow* w = call.args.contains("label") ? find(string_arg(call, "label")) : &caller;
  if (!w) return BridgeReply::fail("window not found: " + call.args.value("label", std::string()));
  GtkWindow* win = GTK_WINDOW(w->window);
  int x = 0, y = 0, width = 0, height = 0;
  if (op == "set_focus") {
    gtk_window_present_with_time(win, GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
  } else if (op == "set_title") {
    gtk_window_set_title(win, string_arg(call, "value").c_str());
  } else if (op == "title") {
    return BridgeReply::json(gtk_window_get_title(win) ? gtk_window_get_title(win) : "");
  } else if (op == "center") {
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gtk_widget_get_display(w->window),
                                                               gtk_widget_get_window(w->window)),
                             &area);
    gtk_window_get_size(win, &width, &height);
    // Centers within the work area, which leaves out panels, and adds its origin for monitors that
    // do not start at 0. A window 1200 wide on an area at x 1920 and 1920 wide goes to 1920 + 360
    // = 2280.
    gtk_window_move(win, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  } else if (op == "close") {
    // GTK queues the close on the main loop, so the record is still valid when this returns and
    // window_closed runs later.
    gtk_window_close(win);
  } else if (op == "inner_size" || op == "outer_size") {
    // GTK measures in logical pixels and the page is told device pixels: a view 1200 wide at scale
    // 2 is reported as 2400.
    const int scale = gtk_widget_get_scale_factor(w->window);
    if (op == "inner_size") {
      width = gtk_widget_get_allocated_width(GTK_WIDGET(w->view));
      height = gtk_widget_get_allocated_height(GTK_WIDGET(w->view));
    } else {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gtk_widget_get_window(w->window), &frame);
      width = frame.width;
      height = frame.height;
    }
    return BridgeReply::json({{"width", width * scale}, {"height", height * scale}});
  } else if (op == "inner_position" || op == "outer_position") {
    const int scale = gtk_widget_get_scale_factor(w->window);
    gtk_window_get_position(win, &x, &y);
    return BridgeReply::json({{"x", x * scale}, {"y", y * scale}});
  } else if (op == "scale_factor") {
    return BridgeReply::json(gtk_widget_get_scale_factor(w->window));
  } else if (op == "is_focused") {
    return BridgeReply::json(static_cast<bool>(gtk_window_is_active(win)));
  } else if (op == "is_visible") {
    return BridgeReply::json(static_cast<bool>(gtk_widget_get_visible(w->window)));
  } else if (op == "is_maximized") {
    return BridgeReply::json(static_cast<bool>(gtk_window_is_maximized(win)));
  } else if (op == "is_minimized" || op == "is_fullscreen") {
    GdkWindow* gw = gtk_widget_get_window(w->window);
    // A toplevel that is not realized has no GdkWindow yet; it counts as neither minimized nor
    // fullscreen.
    const GdkWindowState st = gw ? gdk_window_get_state(gw) : GdkWindowState(0);
    return BridgeReply::json(static_cast<bool>(st & (op == "is_minimized" ? GDK_WINDOW_STATE_ICONIFIED
                                                                          : GDK_WINDOW_STATE_FULLSCREEN)));
  } else if (op == "theme") {
    return BridgeReply::json("dark");
  } else {
    return BridgeReply::fail("unknown command " + call.command, 404);
  }
  return BridgeReply::json(nullptr);
}

BridgeReply Shell::create_webview_window(const BridgeRequest& call) {
  auto parsed = window_settings_from(arg(call, "options"), config_.product_name);
  if (auto* why = std::get_if<std::string>(&parsed)) return BridgeReply::fail(*why);
  const WindowSettings& s = std::get<WindowSettings>(parsed);
  // The label is the key for find, for event targets and for the test that ends the application.
  // Refusing duplicates also keeps a second window from calling itself main while the first is
  // open.
  if (find(s.label)) return BridgeReply::fail("a window with the label " + s.label + " already exists");
  create_window(s);
  return BridgeReply::json(nullptr);
}

// Shows the chooser and returns at once, so the other windows stay responsive. The response
// handler sends the answer: the chosen path, or null when the user cancels. Nothing is written
// here.
void Shell::save_dialog(WebKitURISchemeRequest* request, ShellWindow& caller, const BridgeRequest& call) {
  const json options = call.args.value("options", json::object());
  const std::string title = options.value("title", std::string());
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                              GTK_WINDOW(caller.window), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                              nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  const std::string suggested = options.value("defaultPath", std::string());
  // An absolute suggestion is split: /home/u/plan.pdf opens /home/u with plan.pdf filled in. A
  // bare name is offered in the download folder, or in the home folder when none is set.
  if (suggested.starts_with("/")) {
    gchar* dir = g_path_get_dirname(suggested.c_str());
    gchar* base = g_path_get_basename(suggested.c_str());
    gtk_file_chooser_set_current_folder(fc, dir);
    gtk_file_chooser_set_current_name(fc, base);
    g_free(dir);
    g_free(base);
  } else {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    gtk_file_chooser_set_current_folder(fc, downloads ? downloads : g_get_home_dir());
    if (!suggested.empty()) gtk_file_chooser_set_current_name(fc, suggested.c_str());
  }
  if (auto f = options.find("filters"); f != options.end() && f->is_array()) {
    for (const auto& filter : *f) {
      if (!filter.is_object()) continue;
      GtkFileFilter* ff = gtk_file_filter_new();
      gtk_file_filter_set_name(ff, filter.value("name", std::string()).c_str());
      for (const auto& ext : filter.value("extensions", json::array()))
        if (ext.is_string()) gtk_file_filter_add_pattern(ff, ("*." + ext.get<std::string>()).c_str());
      // The chooser adopts the new filter's floating reference, so it is not freed here.
      gtk_file_chooser_add_filter(fc, ff);
    }
  }
  // Passes on the reference taken in serve without adding one; the response handler uses it up
  // through finish_request.
  g_object_set_data(G_OBJECT(chooser), "brivan-request", request);
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* req = static_cast<WebKitURISchemeRequest*>(g_object_get_data(G_OBJECT(dialog), "brivan-request"));
                     json chosen = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         chosen = path;
                         g_free(path);
                       }
                     }
                     finish_request(req, BridgeReply::json(chosen));
                     // A native chooser belongs to its creator, not to GTK, so this drops the one
                     // reference made above, after the answer has been sent.
                     g_object_unref(dialog);
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Answers only when the launch has ended, so the page learns whether a program took the address. A
// refused address is answered at once and starts nothing.
void Shell::open_url(WebKitURISchemeRequest* request, const std::string& url) {
  if (!openable_outside(url)) {
    finish_request(request, BridgeReply::fail("not allowed to open " + url));
    return;
  }
  launch_uri(url, [request](std::optional<std::string> error) {
    finish_request(request, error ? BridgeReply::fail(*error) : BridgeReply::json(nullptr));
  });
}

// The clipboard may belong to another program and answers later, so the context is kept on the
// heap until the callback frees it. The callback is also called when there is no image, with a
// null pixbuf, and the page still gets its reply.
void Shell::read_clipboard_image(WebKitURISchemeRequest* request) {
  struct Ctx {
    WebKitURISchemeRequest* request;
    Services* services;
  };
  gtk_clipboard_request_image(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
        std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
        if (!pixbuf) {
          finish_request(ctx->request, BridgeReply::fail("the clipboard holds no image"));
          return;
        }
        RgbaImage image;
        image.width = gdk_pixbuf_get_width(pixbuf);
        image.height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        // Rows may be padded: five RGB pixels take 15 bytes, but the next row may begin at byte
        // 16. In the packed RGBA result the second row begins at 5 * 4 = 20.
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        // The cast comes before the multiplication so that it is done in size_t. An image of 30000
        // by 20000 needs 2,400,000,000 bytes, more than a 32-bit int can hold.
        image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
        // GdkPixbuf holds non-premultiplied samples, rows from the top: only the padding and a
        // missing alpha channel differ from the answer's layout.
        for (int y = 0; y < image.height; ++y) {
          const guchar* row = pixels + static_cast<size_t>(y) * stride;
          char* out = image.rgba.data() + static_cast<size_t>(y) * image.width * 4;
          for (int x = 0; x < image.width; ++x) {
            const guchar* px = row + static_cast<size_t>(x) * channels;
            out[x * 4 + 0] = static_cast<char>(px[0]);
            out[x * 4 + 1] = static_cast<char>(px[1]);
            out[x * 4 + 2] = static_cast<char>(px[2]);
            // Without an alpha channel there are three bytes per pixel, so px[3] would be the next
            // pixel's red or lie past the row. Such pixels are written as fully opaque.
            out[x * 4 + 3] = static_cast<char>(alpha ? px[3] : 255);
          }
        }
        // The pixels move into the services' store and the page gets only what add_image returns
        // for them, so the image itself does not pass through JSON here.
        finish_request(ctx->request, BridgeReply::json(ctx->services->add_image(std::move(image))));
      },
      new Ctx{request, &services_});
}

}  // namespace brivan
