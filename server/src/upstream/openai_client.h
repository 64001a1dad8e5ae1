#pragma once
#include <functional>
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

// Where and how to reach one OpenAI-compatible endpoint.
struct UpstreamTarget {
  std::string id, name, base_url;
  std::string api_key;  // empty: no Authorization header
  json overrides = json::object();
  double weight = 1;
};

// Outcome of one call: `status` 0 and `error` set when nothing came back (refused, timed out, bad address).
struct UpstreamReply {
  int status = 0;
  std::string body;
  std::string error;
  bool ok() const { return status >= 200 && status < 300; }
};

// The "/v1" root of a base URL as scheme+host and path prefix; nothing when it is no http(s) address.
struct UpstreamUrl {
  std::string origin;  // "http://host:port"
  std::string prefix;  // "/v1" or "/something/v1"
};
std::optional<UpstreamUrl> parse_upstream_url(const std::string& base_url);

class OpenAiClient {
 public:
  OpenAiClient(const UpstreamTarget& target, int timeout_ms);
  UpstreamReply get_models();
  UpstreamReply post_chat(const json& body);
  // Streams a chat completion: `on_chunk` gets each JSON chunk of the event stream and returns false to
  // stop reading (the connection is closed, which ends the generation on the endpoint).
  UpstreamReply stream_chat(const json& body, const std::function<bool(const json&)>& on_chunk);
  // The engine's own Prometheus-style figures: GET /metrics beside the "/v1" root (vLLM, SGLang, llama.cpp).
  UpstreamReply get_engine_metrics();

 private:
  UpstreamReply send(const std::string& method, const std::string& path, const std::string& body,
                     const std::function<bool(const char*, size_t)>& receiver, bool beside_api_root = false);
  UpstreamTarget target_;
  int timeout_ms_;
};

// `request` with the endpoint's overrides merged in (objects merge key by key, other values replace),
// except the fields that carry the conversation and the streaming protocol.
json merge_overrides(json request, const json& overrides);
// A short, readable failure text of a reply, with the API key removed wherever the endpoint echoed it.
std::string reply_error(const UpstreamReply& r, const std::string& api_key);
// `text` with every occurrence of `secret` replaced.
std::string scrub_secret(std::string text, const std::string& secret);

}  // namespace vesk
