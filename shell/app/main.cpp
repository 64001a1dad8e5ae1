// Brivan Pro desktop shell: one native window hosting the embedded interface.
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cert_trust.h"
#include "config.h"
#include "fs_scope.h"
#include "services.h"
#include "shell.h"
#include "startup_trace.h"
#include "z85.h"

namespace {

void write_stderr(const std::string& text) {
  // One write per line, so lines from several threads never interleave.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

[[noreturn]] void fatal(const std::string& message) {
  write_stderr(message + "\n");
  std::exit(101);
}

// The only output of the program is the diagnostics line; library chatter stays out of standard
// error unless asked for with G_MESSAGES_DEBUG.
GLogWriterOutput quiet_writer(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  if (g_getenv("G_MESSAGES_DEBUG")) return g_log_writer_default(level, fields, n, nullptr);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

int main(int argc, char** argv) {
  brivan::StartupTrace trace(brivan::StartupTrace::enabled_in(std::getenv("BRIVAN_TRACE_STARTUP")),
                             brivan::StartupTrace::process_start_ms(), write_stderr);
  // Test drivers (WebKitWebDriver) start the program with --automation; nothing else is read.
  bool automation = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  g_log_set_writer_func(quiet_writer, nullptr, nullptr);
  // Served assets are decompressed per request into buffers of up to a few megabytes. A fixed
  // mmap threshold hands each one back to the system when it is freed, instead of letting the
  // allocator's adaptive threshold keep them in the heap for the rest of the run.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);

  // 1. The per-run bridge key.
  std::string key;
  try {
    key = brivan::make_bridge_key();
  } catch (const std::exception& ex) {
    fatal(std::string("failed to draw the bridge key: ") + ex.what());
  }

  // 2 and 3. Shell services (store, dialogs, file system, opener, clipboard) and the program's
  // own two commands. The display-bound services are answered by the window shell below.
  const std::string app_id = BRIVAN_APP_ID;
  const std::filesystem::path data_dir = std::filesystem::path(g_get_user_data_dir()) / app_id;
  brivan::CertTrust trust(data_dir);
  brivan::Services services({
      .data_dir = data_dir,
      .scope = brivan::FsScope::from_environment(),
      .product_name = BRIVAN_PRODUCT_NAME,
      .version = BRIVAN_VERSION,
      .identifier = app_id,
      .read_diag_env = [] { return static_cast<const char*>(std::getenv("BRIVAN_DIAG")); },
      .write_err = write_stderr,
      .trace = &trace,
  });

  // 4. Configuration and asset table, built on a thread with an 8 MiB stack.
  std::optional<brivan::AppConfig> config;
  std::string failure;
  const bool started = brivan::run_on_startup_thread([&] {
    try {
      config = brivan::build_config(key, std::span<const brivan::AssetRecord>(brivan::kAssets, brivan::kAssetCount),
                                    trace.enabled());
    } catch (const std::exception& ex) {
      failure = ex.what();
    }
  });
  if (!started) fatal("unable to create thread with 8MiB stack");
  if (!config) fatal("error while building the application configuration: " + failure);

  // 5. The main window, then 6. the event loop.
  // Without a GPU the web view draws without GL (see its settings). The toolkit's GL probe and the
  // engine's DMA-BUF renderer would still load a software GL stack into the app's process for
  // nothing (about 4 MB). A user's own choice stays.
  if (!brivan::has_gpu_render_node()) {
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  }
  if (!gtk_init_check(&argc, &argv)) fatal("error while running Brivan Pro");
  g_set_prgname(BRIVAN_EXECUTABLE);
  // WM_CLASS "brivan-demo", "brivan-demo": what the desktop entry's StartupWMClass names.
  gdk_set_program_class(BRIVAN_EXECUTABLE);
  g_set_application_name(BRIVAN_PRODUCT_NAME);
  // One application per user session: a second launch brings the running window forward and
  // exits. Test drivers start independent copies.
  GtkApplication* app = gtk_application_new(app_id.c_str(), automation ? G_APPLICATION_NON_UNIQUE
                                                                       : G_APPLICATION_DEFAULT_FLAGS);
  struct Launch {
    std::optional<brivan::AppConfig>* config;
    brivan::Services* services;
    brivan::CertTrust* trust;
    brivan::StartupTrace* trace;
    bool automation;
    std::unique_ptr<brivan::Shell> shell;
  } launch{&config, &services, &trust, &trace, automation, nullptr};
  g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer data) {
                     auto* l = static_cast<Launch*>(data);
                     if (l->shell) {
                       l->shell->present_main();
                       return;
                     }
                     const brivan::WindowSettings main_window = (*l->config)->main_window;
                     l->shell = std::make_unique<brivan::Shell>(a, std::move(**l->config), *l->services, *l->trust, *l->trace,
                                                                l->automation);
                     l->shell->create_window(main_window);
                   }),
                   &launch);
  // GTK took its own arguments above; ours (--automation) are not GApplication options.
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  launch.shell.reset();
  g_object_unref(app);
  services.flush();
  return status;
}
