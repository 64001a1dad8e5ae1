#pragma once
#include <gio/gio.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace brivan {

// Path prefix of bridge calls on the application's own origin.
inline constexpr const char* kBridgePath = "/__bridge__/";
inline constexpr const char* kKeyHeader = "Brivan-Key";

// One call from a page: JSON arguments, or a raw byte body with string headers.
struct BridgeRequest {
  std::string label;  // window that sent it
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  bool raw = false;
  std::string body;                           // the raw bytes when `raw`
  std::map<std::string, std::string> headers;  // lower-case names
};

// JSON value, raw bytes, or a refusal whose text the page sees as the rejection reason.
struct BridgeReply {
  bool ok = true;
  nlohmann::json value;
  std::optional<std::string> bytes;
  std::string error;
  int status = 200;

  static BridgeReply json(nlohmann::json v) { return {true, std::move(v), std::nullopt, {}, 200}; }
  static BridgeReply raw(std::string b) { return {true, nullptr, std::move(b), {}, 200}; }
  static BridgeReply fail(std::string why, int status = 400) { return {false, nullptr, std::nullopt, std::move(why), status}; }
};

// Turns an HTTP-shaped call (path after the origin, lower-cased headers, body) into a request,
// checking the run's key and the window's permission set. Returns the refusal otherwise.
std::variant<BridgeRequest, BridgeReply> parse_bridge_call(const std::string& run_key, const std::string& label,
                                                           const std::string& path,
                                                           const std::map<std::string, std::string>& headers,
                                                           std::string body);

// Reads a request body to its end. A read that fails part-way gives nothing (and the reason in
// `error`): a cut body must never pass for the whole one, e.g. as the bytes of a file to write.
std::optional<std::string> read_body(GInputStream* stream, std::string& error);

// Argument helpers: throw std::runtime_error naming the missing argument.
const nlohmann::json& arg(const BridgeRequest& r, const char* name);
std::string string_arg(const BridgeRequest& r, const char* name);

}  // namespace brivan
