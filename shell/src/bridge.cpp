/*
 * Turns a page's HTTP-shaped call into a BridgeRequest, or into a BridgeReply that refuses it.
 * read_body collects the bytes, parse_bridge_call checks path, command, key and permission before
 * it looks at the body, and the argument helpers let command code read the parsed JSON.
 */
#include "bridge.h"

#include <glib.h>

#include <memory>
#include <stdexcept>

#include "policy.h"
#include "z85.h"

namespace brivan {

namespace {

std::string header(const std::map<std::string, std::string>& h, const std::string& name) {
  auto it = h.find(name);
  return it == h.end() ? std::string() : it->second;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

}  // namespace

// A null stream counts as an empty body, not as a failure.
std::optional<std::string> read_body(GInputStream* stream, std::string& error) {
  std::string body;
  if (!stream) return body;
  char buf[1 << 16];
  for (;;) {
    GError* failure = nullptr;
    const gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, &failure);
    if (n < 0) {
      error = failure ? failure->message : "read failed";
      g_clear_error(&failure);
      return std::nullopt;
    }
    if (n == 0) return body;
    body.append(buf, static_cast<size_t>(n));
  }
}

std::variant<BridgeRequest, BridgeReply> parse_bridge_call(const std::string& run_key, const std::string& label,
                                                           const std::string& path,
                                                           const std::map<std::string, std::string>& headers,
                                                           std::string body) {
  const std::string prefix = kBridgePath;
  if (path.compare(0, prefix.size(), prefix) != 0) return BridgeReply::fail("not a bridge call", 404);
  // The name is decoded before the permission check, so "open%5Furl" is checked and stored as
  // "open_url". A malformed escape gives null and is refused below.
  std::unique_ptr<char, decltype(&g_free)> command(
      g_uri_unescape_string(path.substr(prefix.size()).c_str(), nullptr), g_free);
  if (!command || !*command) return BridgeReply::fail("missing command", 400);

  // Checked before the permission set, so a caller with a wrong key does not learn which commands
  // a window may use.
  if (!key_matches(run_key, header(headers, lower(kKeyHeader)))) return BridgeReply::fail("invalid bridge key", 403);
  if (!command_allowed(label, command.get()))
    return BridgeReply::fail(std::string(command.get()) + " not allowed on window " + label, 403);

  BridgeRequest req;
  req.label = label;
  req.command = command.get();
  req.headers = headers;
  // A prefix test, so parameters after the type are accepted. Raw calls keep args as an empty
  // object, and their body is not parsed.
  if (header(headers, "content-type").starts_with("application/octet-stream")) {
    req.raw = true;
    req.body = std::move(body);
  } else if (!body.empty()) {
    // With exceptions turned off, bad JSON comes back as a discarded value. A body of "null"
    // becomes {}, while "[1]" is refused.
    req.args = nlohmann::json::parse(body, nullptr, false);
    if (req.args.is_discarded()) return BridgeReply::fail("arguments are not valid JSON", 400);
    if (req.args.is_null()) req.args = nlohmann::json::object();
    if (!req.args.is_object()) return BridgeReply::fail("arguments must be a JSON object", 400);
  }
  return req;
}

// The reference points into the request, so it must not outlive it.
const nlohmann::json& arg(const BridgeRequest& r, const char* name) {
  auto it = r.args.find(name);
  if (it == r.args.end()) throw std::runtime_error(std::string("missing argument ") + name);
  return *it;
}

std::string string_arg(const BridgeRequest& r, const char* name) {
  const auto& v = arg(r, name);
  if (!v.is_string()) throw std::runtime_error(std::string("argument ") + name + " must be a string");
  return v.get<std::string>();
}

}  // namespace brivan
