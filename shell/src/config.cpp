/*
 * Assembles the AppConfig from macros a build may predefine, the start-up scripts, the policy
 * derived from those scripts, and the embedded assets. It also runs a given function on a thread
 * of fixed stack size. The two functions share no state.
 */
#include "config.h"

#include <pthread.h>

#include <span>
#include <stdexcept>

#include "policy.h"
#include "startup_scripts.h"

#ifndef BRIVAN_PRODUCT_NAME
#define BRIVAN_PRODUCT_NAME "Brivan Demo"
#endif
#ifndef BRIVAN_EXECUTABLE
#define BRIVAN_EXECUTABLE "brivan-demo"
#endif
#ifndef BRIVAN_VERSION
#define BRIVAN_VERSION "0.2.6"
#endif
#ifndef BRIVAN_APP_ID
#define BRIVAN_APP_ID "pro.brivan.demo"
#endif

namespace brivan {

AppConfig build_config(const std::string& bridge_key, std::span<const AssetRecord> assets, bool trace) {
  AppConfig c;
  c.product_name = BRIVAN_PRODUCT_NAME;
  c.executable = BRIVAN_EXECUTABLE;
  c.version = BRIVAN_VERSION;
  c.description = "Brivan Pro — privacy-first, on-premise AI workspace";
  c.identifier = BRIVAN_APP_ID;
  c.bridge_key = bridge_key;
  c.startup_scripts = {bridge_script(bridge_key), link_interception_script()};
  if (trace) c.startup_scripts.push_back(trace_flag_script());
  std::vector<std::string> hashes;
  // The policy names each script by its hash, so the list must be final here; a script added or
  // altered later would have no matching hash in script-src.
  for (const auto& s : c.startup_scripts) hashes.push_back(script_hash(s));
  c.csp = content_security_policy(hashes);
  c.assets = AssetTable(assets);
  // Fail at start-up, since the main window's url below is this same path.
  if (!c.assets.find("/index.html")) throw std::runtime_error("the embedded interface has no index.html");
  c.main_window = WindowSettings{.label = "main",
                                 .title = c.product_name,
                                 .width = 1280,
                                 .height = 800,
                                 .min_width = 960,
                                 .min_height = 600,
                                 .center = true,
                                 .resizable = true,
                                 .file_drop = true,
                                 .url = "/index.html"};
  return c;
}

namespace {

void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

bool run_on_startup_thread(const std::function<void()>& fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  // Passing the address of fn is enough, because the join below waits until the thread is done
  // with it; fn must catch its own exceptions, as none can reach the caller from another thread.
  bool ok = pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u) == 0 &&
            pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&fn)) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace brivan
