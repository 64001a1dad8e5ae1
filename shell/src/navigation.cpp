#include "navigation.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "startup_scripts.h"

namespace brivan {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return out;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

bool is_own(std::string_view url) {
  const std::string origin = kOrigin;
  if (!starts_with_ci(url, origin)) return false;
  const std::string_view rest = url.substr(origin.size());
  // brivan://localhost.evil or brivan://localhost:1 are other origins.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_http(std::string_view url) { return starts_with_ci(url, "http://") || starts_with_ci(url, "https://"); }

}  // namespace

std::string web_origin(std::string_view url) {
  if (!is_http(url)) return {};
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr), g_uri_unref);
  if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get())) return {};
  const std::string scheme = lower(g_uri_get_scheme(uri.get()));
  std::string out = scheme + "://" + lower(g_uri_get_host(uri.get()));
  const int port = g_uri_get_port(uri.get());
  if (port > 0 && !(scheme == "http" && port == 80) && !(scheme == "https" && port == 443))
    out += ":" + std::to_string(port);
  return out;
}

bool openable_outside(std::string_view url) {
  return starts_with_ci(url, "mailto:") || starts_with_ci(url, "tel:") ||
         (is_http(url) && !web_origin(url).empty());
}

NavigationVerdict decide_navigation(std::string_view url, NavigationKind kind, bool user_gesture) {
  // Our own pages, and the documents frames are made of (inline HTML, object addresses). Not about:blank:
  // the web view does not say which frame navigates, and no load of a blank document is ever checked
  // again, so a script sending the window there would leave it blank; frames are made from srcdoc.
  if (is_own(url) || starts_with_ci(url, "about:srcdoc") || starts_with_ci(url, "data:") || starts_with_ci(url, "blob:"))
    return NavigationVerdict::allow;
  // A person clicked a link to somewhere else: that belongs in the browser, not in our window or
  // a preview's frame. A script's click, a form or a redirect never launches anything.
  if (kind == NavigationKind::link_click && user_gesture)
    return openable_outside(url) ? NavigationVerdict::open_outside : NavigationVerdict::refuse;
  if (is_http(url)) return NavigationVerdict::check_frame_origin;
  return NavigationVerdict::refuse;
}

bool framed_origin_allows(std::string_view url, std::span<const std::string> framed_urls) {
  const std::string origin = web_origin(url);
  if (origin.empty()) return false;
  return std::any_of(framed_urls.begin(), framed_urls.end(),
                     [&](const std::string& framed) { return web_origin(framed) == origin; });
}

bool main_document_allowed(std::string_view url) {
  // Not about:blank either, which would leave the window empty.
  return is_own(url) || starts_with_ci(url, std::string("blob:") + kOrigin + "/");
}

}  // namespace brivan
