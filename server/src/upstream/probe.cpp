/*
 * Learns what an endpoint serves by asking it, then replaces its stored model rows with the
 * findings. The models list is fetched first and grouped into one entry per underlying model; the
 * leading entries are then tried with a tool request and an image request, and the first model is
 * timed with a streamed answer. Network calls all finish before the database transaction opens. A
 * value that could not be learned stays null, which is kept distinct from a negative answer.
 */
#include "upstream/probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "admin/endpoints.h"
#include "core/services.h"
#include "upstream/openai_client.h"

namespace vesk {
namespace {

// A 1×1 red PNG: the smallest image a vision model can be asked about.
constexpr const char* kTinyPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
// Models past this count are still stored, but with null for tool mode, vision and whether they
// answer, since each probed model costs two chat requests.
constexpr size_t kMaxProbedModels = 12;

// Takes the first positive integer, with the entry's own fields ahead of those in `meta`. For
// example, max_model_len 0 with meta n_ctx 8192 and n_ctx_train 131072 gives 8192: the zero is
// passed over, and n_ctx is looked at before n_ctx_train. Null means that no usable length was
// given.
json context_of(const json& entry) {
  for (const char* k : {"max_model_len", "context_length", "context_window", "max_context_length"})
    if (entry.contains(k) && entry[k].is_number_integer() && entry[k].get<int64_t>() > 0) return entry[k];
  if (entry.contains("meta") && entry["meta"].is_object()) {
    const json& meta = entry["meta"];
    for (const char* k : {"n_ctx", "n_ctx_train"})
      if (meta.contains(k) && meta[k].is_number_integer() && meta[k].get<int64_t>() > 0) return meta[k];
  }
  return nullptr;
}

// Whether the model answered at all: a refusal of what was asked is an answer, a server error is not.
bool answered(const UpstreamReply& r) { return r.status >= 200 && r.status < 500; }

// Gives "native" only when the reply really carries a non-empty tool_calls array; a successful
// reply in plain text, or one that is not JSON, counts as "prompted". Other failures, such as a
// timeout or a 500, say nothing about tools and return nullopt.
std::optional<std::string> probe_tools(OpenAiClient& client, const UpstreamTarget& t, const std::string& model, bool& answers) {
  json body = {{"model", model},
               {"messages", json::array({{{"role", "user"}, {"content", "Call the ping tool now."}}})},
               {"max_tokens", 64},
               {"tools", json::array({{{"type", "function"},
                                       {"function", {{"name", "ping"},
                                                     {"description", "Answers pong. Call it when asked to."},
                                                     {"parameters", {{"type", "object"}, {"properties", json::object()}}}}}}})}};
  UpstreamReply r = client.post_chat(merge_overrides(body, t.overrides));
  // Accumulates over both probes of a model, so one answered request is enough and a later failure
  // cannot clear it.
  answers = answers || answered(r);
  if (r.ok()) {
    json answer = json::parse(r.body, nullptr, false);
    bool called = answer.is_object() && answer.contains("choices") && answer["choices"].is_array() &&
                  !answer["choices"].empty() && answer["choices"][0].contains("message") &&
                  answer["choices"][0]["message"].value("tool_calls", json::array()).is_array() &&
                  !answer["choices"][0]["message"].value("tool_calls", json::array()).empty();
    return called ? "native" : "prompted";
  }
  // Refusing the tools field is what a backend without a tool-call parser does.
  if (r.status == 400 || r.status == 422) return "prompted";
  return std::nullopt;
}

// Judges by status alone: the wording of the reply is not read, so a few tokens are enough.
// Statuses other than success and the three refusals below leave the question open.
std::optional<bool> probe_vision(OpenAiClient& client, const UpstreamTarget& t, const std::string& model, bool& answers) {
  json content = json::array({{{"type", "text"}, {"text", "What colour is this image? One word."}},
                              {{"type", "image_url"}, {"image_url", {{"url", kTinyPng}}}}});
  json body = {{"model", model}, {"messages", json::array({{{"role", "user"}, {"content", content}}})}, {"max_tokens", 8}};
  UpstreamReply r = client.post_chat(merge_overrides(body, t.overrides));
  answers = answers || answered(r);
  if (r.ok()) return true;
  if (r.status == 400 || r.status == 422 || r.status == 415) return false;
  return std::nullopt;
}

struct Speed {
  UpstreamReply reply;
  std::optional<int64_t> ttft_ms;
  std::optional<double> tokens_per_s;
  bool reasoned = false;
};

Speed measure(OpenAiClient& client, const json& body) {
  Speed out;
  auto started = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> first;
  int deltas = 0;
  // Stays -1 when the stream reports no usage; the count of deltas then stands in for it.
  int64_t completion_tokens = -1;
  out.reply = client.stream_chat(body, [&](const json& chunk) {
    // Must come before the check on choices: with include_usage the token count arrives in a last
    // chunk whose choices array is empty.
    if (chunk.contains("usage") && chunk["usage"].is_object() && chunk["usage"].contains("completion_tokens") &&
        chunk["usage"]["completion_tokens"].is_number_integer())
      completion_tokens = chunk["usage"]["completion_tokens"];
    if (!chunk.contains("choices") || !chunk["choices"].is_array() || chunk["choices"].empty()) return true;
    const json& delta = chunk["choices"][0].value("delta", json::object());
    bool text = delta.contains("content") && delta["content"].is_string() && !delta["content"].get<std::string>().empty();
    // Servers differ in the field that carries reasoning, so both names are accepted. Reasoning
    // counts towards the first token and the speed just as visible text does.
    bool thought = (delta.contains("reasoning_content") && delta["reasoning_content"].is_string() &&
                    !delta["reasoning_content"].get<std::string>().empty()) ||
                   (delta.contains("reasoning") && delta["reasoning"].is_string() && !delta["reasoning"].get<std::string>().empty());
    if (thought) out.reasoned = true;
    if (text || thought) {
      if (!first) first = std::chrono::steady_clock::now();
      ++deltas;
    }
    return true;
  });
  if (out.reply.ok() && first) {
    auto end = std::chrono::steady_clock::now();
    out.ttft_ms = std::chrono::duration_cast<std::chrono::milliseconds>(*first - started).count();
    double seconds = std::chrono::duration<double>(end - *first).count();
    // The rate covers the time from the first delta to the end, leaving out the wait before it.
    // With 41 reported tokens over 1.25 seconds, 41 / 1.25 * 10 rounds to 328 and gives 32.8.
    double tokens = completion_tokens > 0 ? completion_tokens : deltas;
    // An answer that arrives in one burst has almost no duration to divide by, so its speed stays
    // unset while ttft_ms is kept.
    if (seconds > 0.0005) out.tokens_per_s = std::round(tokens / seconds * 10) / 10;
  }
  return out;
}

}  // namespace

// Groups entries by `root`, or by their own id when the root is missing or empty. If "fast" with
// root "org/m" is listed before a plain "org/m", both fall under the key "org/m"; the second leads
// because its id equals the key, and the result is id "org/m" with alias "fast".
json discovered_models(const json& answer) {
  // A bare array is accepted as well as an object with `data`; anything else yields an empty list.
  json list = answer.is_object() && answer.contains("data") ? answer["data"] : answer;
  json out = json::array();
  if (!list.is_array()) return out;
  struct Entry {
    std::string id;
    json context, aliases, name;
  };
  std::vector<std::string> order;                      // group keys in order of first appearance
  std::map<std::string, std::vector<Entry>> groups;
  std::set<std::string> seen;
  for (const auto& e : list) {
    if (!e.is_object() || !e.contains("id") || !e["id"].is_string()) continue;
    std::string id = e["id"];
    // The first entry with a given id wins; later repeats are dropped whole, aliases included.
    if (id.empty() || !seen.insert(id).second) continue;
    std::string key = e.contains("root") && e["root"].is_string() && !e["root"].get<std::string>().empty()
                          ? e["root"].get<std::string>() : id;
    json aliases = json::array();
    if (e.contains("aliases") && e["aliases"].is_array())
      for (const auto& a : e["aliases"])
        if (a.is_string()) aliases.push_back(a);
    if (!groups.count(key)) order.push_back(key);
    // Some servers give a display name beside the identifier.
    json name = e.contains("name") && e["name"].is_string() && !e["name"].get<std::string>().empty() ? e["name"] : json(nullptr);
    groups[key].push_back({id, context_of(e), aliases, name});
  }
  for (const auto& key : order) {
    auto& members = groups[key];
    // The name equal to the root is the model's own; otherwise the first listed name leads.
    auto leader = std::find_if(members.begin(), members.end(), [&](const Entry& m) { return m.id == key; });
    if (leader == members.end()) leader = members.begin();
    json aliases = json::array();
    json context = leader->context;
    auto add = [&](const std::string& a) {
      if (a != leader->id && std::find(aliases.begin(), aliases.end(), a) == aliases.end()) aliases.push_back(a);
    };
    for (const auto& m : members) {
      if (m.id != leader->id) add(m.id);
      for (const auto& a : m.aliases) add(a);
      // The leader's own length has precedence; only when it has none does the first member that
      // has one supply it.
      if (context.is_null()) context = m.context;
    }
    json model = {{"id", leader->id}, {"aliases", aliases}, {"context_length", context}};
    if (!leader->name.is_null()) model["name"] = leader->name;
    out.push_back(model);
  }
  return out;
}

json probe_endpoint(Services& s, const std::string& endpoint_id) {
  json row = require_endpoint(s, endpoint_id);
  UpstreamTarget target = endpoint_target(s, row);
  OpenAiClient client(target, s.cfg.probe_timeout_ms);
  json result = {{"error", nullptr}, {"ttft_ms", nullptr}, {"tokens_per_s", nullptr},
                 {"supports_thinking_toggle", nullptr}, {"models", json::array()}};

  UpstreamReply listed = client.get_models();
  json answer = listed.ok() ? json::parse(listed.body, nullptr, false) : json();
  // A failed or unreadable listing returns before the transaction, so the rows of the last
  // successful probe survive and only the health record changes.
  if (!listed.ok() || answer.is_discarded() || !answer.is_object() || !answer.contains("data")) {
    std::string error = listed.ok() ? "The models list is not an OpenAI-compatible answer" : reply_error(listed, target.api_key);
    record_health(s, endpoint_id, false, error);
    result["error"] = error;
    return result;
  }
  json models = discovered_models(answer);
  json probed = json::array();
  for (size_t i = 0; i < models.size(); ++i) {
    json& m = models[i];
    // These keys are set before the limit is applied because the insert below reads them from
    // every model through a const reference, where operator[] requires the key to exist.
    m["tool_mode"] = nullptr;
    m["supports_vision"] = nullptr;
    m["answers"] = nullptr;
    if (i >= kMaxProbedModels) continue;
    std::string id = m["id"];
    bool answers = false;
    if (auto mode = probe_tools(client, target, id, answers)) m["tool_mode"] = *mode;
    if (auto vision = probe_vision(client, target, id, answers)) m["supports_vision"] = *vision;
    m["answers"] = answers;
    probed.push_back({{"id", id}, {"tool_mode", m["tool_mode"]}, {"supports_vision", m["supports_vision"]}});
  }
  result["models"] = probed;

  std::optional<std::string> error;
  // An empty list skips the timing and leaves `error` unset, so the endpoint is recorded as
  // healthy with no models. check_endpoint then sees a model count of 0 and probes it in full
  // again.
  if (!models.empty()) {
    json body = {{"model", models[0]["id"]},
                 {"messages", json::array({{{"role", "user"}, {"content", "Count from one to ten in words."}}})},
                 {"max_tokens", 48}, {"stream", true}, {"stream_options", {{"include_usage", true}}}};
    // Kept as a variable so that the second measurement differs from the first only in the
    // thinking switch.
    json request = merge_overrides(body, target.overrides);
    Speed speed = measure(client, request);
    if (!speed.reply.ok()) {
      error = reply_error(speed.reply, target.api_key);
    } else {
      result["ttft_ms"] = speed.ttft_ms ? json(*speed.ttft_ms) : json(nullptr);
      result["tokens_per_s"] = speed.tokens_per_s ? json(*speed.tokens_per_s) : json(nullptr);
      if (speed.reasoned) {
        // A thinking model: does the usual template switch turn its reasoning off?
        request["chat_template_kwargs"]["enable_thinking"] = false;
        Speed quiet = measure(client, request);
        // Stays null when the second request fails, since a refusal does not show whether the
        // switch works.
        if (quiet.reply.ok()) result["supports_thinking_toggle"] = !quiet.reasoned;
      }
    }
  }

  // Clearing the old rows, inserting the new ones and recording health belong together. `models`
  // is written here, including entries past the probe limit, whereas the returned record lists
  // only the probed ones. A failed timing marks the endpoint down but still stores its models.
  s.db.transaction([&] {
    s.db.exec("DELETE FROM endpoint_models WHERE endpoint_id = ?", {endpoint_id});
    int pos = 0;
    for (const auto& m : models)
      s.db.exec("INSERT INTO endpoint_models (endpoint_id, model_id, aliases, context_length, tool_mode, supports_vision, position, "
                "name, answers) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {endpoint_id, m["id"], m["aliases"].dump(), m["context_length"], m["tool_mode"], m["supports_vision"], pos++,
                 m.value("name", json()), m["answers"]});
    record_health(s, endpoint_id, !error, error);
  });
  if (error) result["error"] = *error;
  return result;
}

}  // namespace vesk
