/*
 * Supplies the JavaScript for the shell's pages: the bridge object, the handler for links meant
 * for a new window, and the trace flag. The bridge text is a template whose two markers are filled
 * in on each call; the other two scripts are constant. The link handler looks the bridge up at
 * click time, not at load, so the two scripts may be installed in either order.
 */
#include "startup_scripts.h"

#include <nlohmann/json.hpp>

namespace brivan {

namespace {

// Calls travel as same-origin POSTs to /__bridge__/<command>: JSON arguments, or raw bytes with
// string headers. The answer is JSON, or raw bytes (application/octet-stream); any other status
// carries the shell's error text. Events come back through __dispatch(handlerId, message).
constexpr const char* kBridgeTemplate = R"JS((() => {
  if (window.__BRIVAN_IPC__) return;
  const key = __KEY__;
  const endpoint = __ENDPOINT__;
  const send = window.fetch.bind(window);
  const callbacks = new Map();
  let nextCallback = 1;
  async function invoke(cmd, args, options) {
    const headers = { 'Brivan-Key': key };
    const extra = (options && options.headers) || {};
    for (const name of Object.keys(extra)) headers[name] = String(extra[name]);
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      headers['Content-Type'] = 'application/octet-stream';
      body = args;
    } else {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(args === undefined ? {} : args);
    }
    const response = await send(endpoint + encodeURIComponent(cmd), { method: 'POST', headers, body, cache: 'no-store' });
    if (!response.ok) throw new Error(await response.text());
    if ((response.headers.get('Content-Type') || '').startsWith('application/octet-stream')) return response.arrayBuffer();
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  }
  function transformCallback(fn, once) {
    const id = nextCallback++;
    callbacks.set(id, { fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function dispatch(id, message) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(message);
  }
  Object.defineProperty(window, '__BRIVAN_IPC__', {
    value: Object.freeze({ key, invoke, transformCallback, unregisterCallback, __dispatch: dispatch }),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";

// The listener sits on window in the bubbling phase, so a page's own handler normally runs first
// and can keep the click by calling preventDefault. Relative addresses resolve against the
// document's base: with a brivan: base, "about" gets the protocol brivan:, which is not in the
// list, and stays with the web view.
constexpr const char* kLinkInterception = R"JS((() => {
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.target instanceof Element ? event.target : null;
    const anchor = start && start.closest('a[href]');
    if (!anchor) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(anchor.href, document.baseURI); } catch { return; }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    const ipc = window.__BRIVAN_IPC__;
    if (ipc) ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();
)JS";

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again: "aXb" with X to "XY" gives "aXYb" and stops. `from` must not be empty, or the
// loop never ends.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// dump() yields a quoted and escaped literal, so the markers stand without quotes in the template.
// The key must be valid UTF-8, or dump() throws.
std::string bridge_script(const std::string& key) {
  std::string s = replace_all(kBridgeTemplate, "__KEY__", nlohmann::json(key).dump());
  // The trailing slash matters, because invoke appends the encoded command directly to this
  // string.
  return replace_all(s, "__ENDPOINT__", nlohmann::json(std::string(kOrigin) + "/__bridge__/").dump());
}

std::string link_interception_script() { return kLinkInterception; }

std::string trace_flag_script() { return "window.__BRIVAN_TRACE__ = true;\n"; }

}  // namespace brivan
