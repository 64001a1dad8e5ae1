#pragma once
#include <span>
#include <string>
#include <string_view>

namespace brivan {

// What the web view tells us about a navigation before it starts.
enum class NavigationKind { link_click, form_submit, back_forward, reload, form_resubmit, other };

// Where a navigation may go. The main frame of every window stays on the application's own
// origin; framed previews stay on the origin they were loaded from; outside addresses go to the
// system's browser, and only when a person actually clicked.
enum class NavigationVerdict {
  allow,
  refuse,
  open_outside,       // refuse here, hand the address to the system's handler
  check_frame_origin  // an http(s) load that is fine only inside a frame of an origin the page framed
};

// First look at a navigation (the web view does not say which frame navigates).
NavigationVerdict decide_navigation(std::string_view url, NavigationKind kind, bool user_gesture);

// The answer to `check_frame_origin`: allowed when the address is on one of the origins the
// application's page has framed (the `src` of its frames, as the page's own document holds them).
bool framed_origin_allows(std::string_view url, std::span<const std::string> framed_urls);

// Last look, once the answer arrives and the web view knows the frame: a window's main document
// never leaves the application's origin (not for a blank document either).
bool main_document_allowed(std::string_view url);

// "scheme://host[:port]" of an http(s) address (scheme and host lower-cased, default ports dropped),
// or "" when the address is not http(s).
std::string web_origin(std::string_view url);

// Addresses the system's handler may open: http, https, mailto and tel.
bool openable_outside(std::string_view url);

}  // namespace brivan
