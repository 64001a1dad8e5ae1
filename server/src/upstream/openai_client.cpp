/*
 * Sends single requests to an OpenAI-compatible endpoint and turns whatever comes back into an
 * UpstreamReply. The calls differ in path, body and receiver but share send, which resolves the
 * base URL, sets up a new client and hands response bytes either to reply.body or to the receiver.
 * For streaming, that receiver is an event-stream parser that passes decoded JSON chunks on to the
 * caller. merge_overrides prepares a request body beforehand, and reply_error turns a failed reply
 * into text afterwards.
 */
#include "upstream/openai_client.h"

#include <httplib.h>

#include <regex>

namespace vesk {

std::optional<UpstreamUrl> parse_upstream_url(const std::string& base_url) {
  static const std::regex url(R"(^\s*(https?)://([^/?#\s@]+)(/[^?#\s]*)?\s*$)", std::regex::icase);
  std::smatch m;
  if (!std::regex_match(base_url, m, url)) return std::nullopt;
  std::string scheme = m[1].str();
  for (auto& ch : scheme) ch = static_cast<char>(std::tolower(ch));
  std::string prefix = m[3].str();
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // Base URLs are meant to name the "/v1" root; a bare server address gets it added.
  if (prefix.size() < 3 || prefix.compare(prefix.size() - 3, 3, "/v1") != 0) prefix += "/v1";
  return UpstreamUrl{scheme + "://" + m[2].str(), prefix};
}

OpenAiClient::OpenAiClient(const UpstreamTarget& target, int timeout_ms) : target_(target), timeout_ms_(timeout_ms) {}

UpstreamReply OpenAiClient::send(const std::string& method, const std::string& path, const std::string& body,
                                 const std::function<bool(const char*, size_t)>& receiver, bool beside_api_root) {
  UpstreamReply reply;
  auto url = parse_upstream_url(target_.base_url);
  if (!url) {
    reply.error = "The base URL is not an http:// or https:// address";
    return reply;
  }
  httplib::Client client(url->origin);
  time_t sec = timeout_ms_ / 1000;
  time_t usec = (timeout_ms_ % 1000) * 1000;
  // The connect wait is capped at 10 s and then loses its fraction: 2500 ms gives 2 s + 500000 µs,
  // 12500 ms gives 10 s + 0. The read limit below applies to one wait for data, so a steady stream
  // may last longer than timeout_ms_.
  client.set_connection_timeout(std::min<time_t>(sec, 10), sec >= 10 ? 0 : usec);
  client.set_read_timeout(sec, usec);
  client.set_write_timeout(sec, usec);
  // A redirect comes back as its 3xx status, which ok() counts as a failure; the request and its
  // key are not repeated to another address.
  client.set_follow_location(false);

  httplib::Request req;
  req.method = method;
  std::string prefix = url->prefix;
  // Prefix "/something/v1" with path "/metrics" becomes "/something/metrics".
  if (beside_api_root && prefix.size() >= 3 && prefix.compare(prefix.size() - 3, 3, "/v1") == 0) prefix.resize(prefix.size() - 3);
  req.path = prefix + path;
  req.headers = {{"Accept", receiver ? "text/event-stream" : "application/json"}};
  if (!target_.api_key.empty()) req.headers.emplace("Authorization", "Bearer " + target_.api_key);
  if (!body.empty()) {
    req.body = body;
    req.headers.emplace("Content-Type", "application/json");
  }
  // Runs once the headers are in and before the body, so the content receiver below knows the
  // status. Without it a good stream would look like status 0 and be stored instead of forwarded.
  req.response_handler = [&](const httplib::Response& res) {
    reply.status = res.status;
    return true;
  };
  // Error answers are kept whole (they are short); a successful stream goes to the caller piece by piece.
  req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
    if (!receiver || reply.status < 200 || reply.status >= 300) {
      // The size is tested before appending, so the body can pass 1 MiB by part of one piece;
      // later pieces are read and dropped.
      if (reply.body.size() < (1u << 20)) reply.body.append(data, n);
      return true;
    }
    return receiver(data, n);
  };
  httplib::Response res;
  httplib::Error err = httplib::Error::Success;
  bool sent = client.send(req, res, err);
  // Canceled means the receiver returned false. That is a deliberate stop, so the status from the
  // headers stays and no error is set.
  if (!sent && err != httplib::Error::Canceled) {
    // The headers may have brought a 200 before the connection broke; resetting it makes ok()
    // false.
    reply.status = 0;
    switch (err) {
      case httplib::Error::Connection: reply.error = "Cannot connect to " + url->origin; break;
      case httplib::Error::Read: reply.error = "No answer from " + url->origin + " in time (connection read timed out)"; break;
      case httplib::Error::Write: reply.error = "Could not send the request to " + url->origin; break;
      case httplib::Error::SSLConnection: reply.error = "TLS connection to " + url->origin + " failed"; break;
      case httplib::Error::SSLServerVerification: reply.error = "The certificate of " + url->origin + " is not trusted"; break;
      default: reply.error = "Request to " + url->origin + " failed: " + httplib::to_string(err);
    }
  }
  return reply;
}

UpstreamReply OpenAiClient::get_models() { return send("GET", "/models", "", nullptr); }

UpstreamReply OpenAiClient::get_engine_metrics() { return send("GET", "/metrics", "", nullptr, true); }

UpstreamReply OpenAiClient::post_chat(const json& body) {
  // Invalid UTF-8 in the conversation is replaced; with the default handler dump would throw.
  return send("POST", "/chat/completions", body.dump(-1, ' ', false, json::error_handler_t::replace), nullptr);
}

// On a 2xx status the reply's body stays empty because the pieces go to the parser; on another
// status the body holds the error answer and on_chunk is not called.
UpstreamReply OpenAiClient::stream_chat(const json& body, const std::function<bool(const json&)>& on_chunk) {
  std::string pending;
  bool done = false;
  auto receiver = [&](const char* data, size_t n) {
    // Anything arriving after the end mark or after the caller's stop closes the connection.
    if (done) return false;
    pending.append(data, n);
    // Events end with a blank line; lines may end with CR LF.
    for (;;) {
      size_t end = pending.find("\n\n");
      size_t crlf = pending.find("\r\n\r\n");
      size_t sep = 2;
      // Takes whichever separator comes first. In "data: {}\r\n\r\n" it is found at 8 and four
      // characters are removed with the event; a partial event stays in pending for the next
      // piece.
      if (crlf != std::string::npos && (end == std::string::npos || crlf < end)) end = crlf, sep = 4;
      if (end == std::string::npos) break;
      std::string event = pending.substr(0, end);
      pending.erase(0, end + sep);
      std::string payload;
      size_t pos = 0;
      while (pos <= event.size()) {
        size_t nl = event.find('\n', pos);
        std::string line = event.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Other fields and comment lines are ignored; several data lines in one event are joined
        // with a newline.
        if (line.rfind("data:", 0) == 0) {
          std::string part = line.substr(5);
          if (!part.empty() && part[0] == ' ') part.erase(0, 1);
          if (!payload.empty()) payload += "\n";
          payload += part;
        }
        if (nl == std::string::npos) break;
        pos = nl + 1;
      }
      if (payload.empty()) continue;
      if (payload == "[DONE]") {
        // Returns true so that the response can finish normally instead of being cancelled.
        done = true;
        return true;
      }
      json chunk = json::parse(payload, nullptr, false);
      if (chunk.is_discarded()) continue;
      if (!on_chunk(chunk)) {
        done = true;
        return false;
      }
    }
    return pending.size() < (4u << 20);  // an endpoint that never ends an event is not followed further
  };
  return send("POST", "/chat/completions", body.dump(-1, ' ', false, json::error_handler_t::replace), receiver);
}

namespace {
// Patching {"a": {"x": 1, "y": 2}} with {"a": {"y": 3}} keeps x. Arrays are replaced whole, and a
// null is stored as null, not treated as a deletion.
void merge_into(json& target, const json& patch) {
  for (const auto& [k, v] : patch.items()) {
    if (v.is_object() && target.contains(k) && target[k].is_object()) merge_into(target[k], v);
    else target[k] = v;
  }
}
}  // namespace

json merge_overrides(json request, const json& overrides) {
  if (!overrides.is_object()) return request;
  json patch = overrides;
  // These carry the conversation and the event stream the server reads; an override cannot replace them.
  for (const char* k : {"messages", "stream", "stream_options", "tools", "model"}) patch.erase(k);
  merge_into(request, patch);
  return request;
}

std::string scrub_secret(std::string text, const std::string& secret) {
  // An empty search text matches at every position, so the loop below would never end.
  if (secret.empty()) return text;
  // Resuming three characters on skips the inserted asterisks, so the loop ends even for a secret
  // made of asterisks.
  for (size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 3))
    text.replace(pos, secret.size(), "***");
  return text;
}

// A 400 with {"error": {"message": "bad model"}} gives "HTTP 400: bad model". An error object
// without a message falls through to the top-level "detail" and then "message".
std::string reply_error(const UpstreamReply& r, const std::string& api_key) {
  std::string text;
  if (r.status == 0) {
    text = r.error.empty() ? "No answer" : r.error;
  } else {
    std::string detail;
    json body = json::parse(r.body, nullptr, false);
    if (body.is_object()) {
      const json* e = body.contains("error") ? &body["error"] : &body;
      if (e->is_string()) detail = e->get<std::string>();
      else if (e->is_object() && (*e).contains("message") && (*e)["message"].is_string()) detail = (*e)["message"];
      else if (body.contains("detail") && body["detail"].is_string()) detail = body["detail"];
      else if (body.contains("message") && body["message"].is_string()) detail = body["message"];
    }
    // A body that is not a JSON object, such as an HTML page, is quoted as it is; an object
    // without a known field leaves just the status.
    if (detail.empty() && !body.is_object()) detail = r.body;
    for (auto& ch : detail)
      if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    detail = scrub_secret(detail, api_key);  // before cutting, so no piece of the key survives
    if (detail.size() > 300) detail = detail.substr(0, 300) + "…";
    text = "HTTP " + std::to_string(r.status) + (detail.empty() ? "" : ": " + detail);
  }
  // Covers the status 0 branch too, whose text has not been scrubbed yet.
  return scrub_secret(text, api_key);
}

}  // namespace vesk
