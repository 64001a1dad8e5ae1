/*
 * Builds the system prompt and produces one assistant answer through an OpenAI-compatible
 * endpoint, streaming it to the client and storing it at the end. Each round streams one model
 * turn, carries out the tool calls it asked for and appends calls and results to the messages the
 * next round sends. The lambdas share two flags: started lets message_start go out once, ahead of
 * any text, and alive turns false when an event cannot be delivered, which ends the work early.
 * What was gathered by then is still counted and stored. Without an emitter, events count as
 * delivered, so the same path serves answers nobody is watching.
 */
#include "audit/audit_log.h"
#include "upstream/upstream_chat.h"

#include "catalog/skill_access.h"
#include "chat/card_mask.h"

#include <chrono>
#include <cmath>
#include <regex>

#include "admin/endpoints.h"
#include "admin/settings_store.h"
#include "chat/conversations.h"
#include "chat/demo_model.h"
#include "core/crypto.h"
#include "core/records.h"
#include "core/services.h"
#include "http/sse.h"
#include "projects/project_access.h"
#include "upstream/tools.h"
#include "usage/usage.h"
#include "core/file_bytes.h"

namespace vesk {
namespace {

using Steady = std::chrono::steady_clock;
constexpr int kMaxRounds = 6;                 // model turns per answer (each tool round is one)
constexpr size_t kMaxAttachmentText = 100000;  // bytes of one attached text file given to the model

// A tool call put together from stream fragments. The arguments are JSON text that can be parsed
// only once the stream has ended.
struct PendingCall {
  std::string id, name, arguments;
};

// The same test as is_text in tools.cpp; keep them in step, or a file could be searchable but
// unreadable as an attachment.
bool is_text_mime(const std::string& mime) {
  return mime.rfind("text/", 0) == 0 || mime.find("json") != std::string::npos || mime.find("xml") != std::string::npos;
}

// A user message as the model reads it: the text, then the text of each readable attachment.
std::string user_content(Services& s, const json& row) {
  std::string text = row["content"];
  for (const auto& a : parse_json_column(row["attachments"])) {
    // Entries without a string id, or whose file is gone, are passed over and leave no trace in
    // the text.
    if (!a.is_object() || !a.contains("id") || !a["id"].is_string()) continue;
    auto f = s.db.one("SELECT filename, mime FROM stored_files WHERE id = ?", {a["id"].get<std::string>()});
    if (!f) continue;
    std::string name = (*f)["filename"], mime = (*f)["mime"];
    if (is_text_mime(mime)) {
      std::string body = file_bytes(s.db, a["id"].get<std::string>()).value_or("");
      bool cut = body.size() > kMaxAttachmentText;
      if (cut) body.resize(kMaxAttachmentText);
      text += "\n\n[Attached file: " + name + "]\n" + body + (cut ? "\n[… the rest of the file is left out]" : "");
    } else {
      text += "\n\n[Attached file: " + name + " (" + mime + "); its contents are not available as text]";
    }
  }
  return text;
}

// Adds 4 per message to the estimate. Content that is not a string, such as the null of a message
// that only calls tools, is estimated over the message's whole JSON, so the calls count too.
int tokens_of(const json& messages) {
  int n = 0;
  for (const auto& m : messages) n += estimate_tokens(m.value("content", json("")).is_string() ? m["content"].get<std::string>() : m.dump()) + 4;
  return n;
}

// Error code and text of a failed request, as the chat events carry them.
std::pair<std::string, std::string> classify(const UpstreamReply& r, const std::string& api_key, const std::string& model) {
  std::string text = reply_error(r, api_key);
  // Tested before the wording, so a 5xx reply that mentions the context window is still reported
  // as model_unavailable.
  if (r.status == 0 || r.status >= 500) return {"model_unavailable", "No endpoint serving " + model + " is reachable (" + text + ")."};
  static const std::regex context("context.length|context window|maximum context|too many tokens|prompt is too long",
                                  std::regex::icase);
  if (std::regex_search(text, context)) return {"context_length", "The request does not fit the context window of " + model + "."};
  return {"upstream_error", "The model endpoint refused the request: " + text};
}

}  // namespace

// Sections run from the general to the particular: organisation, department, project, skill, user,
// then the summary. The conversation row must carry a summary column.
std::string system_prompt(Services& s, const json& conv, const std::string& user_id, const json& skill) {
  std::string brand = setting_text(s, "brand_name");
  std::string out = "You are the AI assistant of " + (brand.empty() ? std::string("Vesk") : brand) +
                    ", the organisation's private workspace. Answer in the language of the question; use Markdown.";
  auto add = [&](const std::string& heading, const std::string& text) {
    // Blank text adds nothing, so the model sees no heading without instructions under it.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    out += "\n\n" + heading + "\n" + text;
  };
  add("Instructions of the organisation:", setting_text(s, "global_instructions"));
  if (auto d = s.db.one("SELECT d.instructions FROM users u JOIN departments d ON d.id = u.department_id WHERE u.id = ?", {user_id}))
    add("Instructions of the user's department:", (*d)["instructions"]);
  if (auto p = project_for_chat(s, user_id, conv)) add("Instructions of this project:", (*p)["instructions"]);
  if (skill.is_object() && skill["instructions"].is_string()) add("Instructions of the chosen skill:", skill["instructions"]);
  if (auto c = s.db.one("SELECT preferences FROM customizations WHERE user_id = ?", {user_id}))
    add("The user's standing instructions:", parse_json_column((*c)["preferences"], json::object()).value("personal_instructions", ""));
  // The history query leaves out folded messages; what the model learns of the earlier part comes
  // from this summary.
  if (conv["summary"].is_string()) add("Summary of the earlier part of this conversation:", conv["summary"]);
  return out;
}

// The conversation must exist, as its row is dereferenced at once, and the new question must
// already be stored, because the request is built from message rows alone. The returned id names a
// stored message only if there was text, reasoning or a tool call to keep.
std::string produce_upstream_answer(Services& s, const ChatJob& job, SseEmitter* out, const std::vector<UpstreamTarget>& candidates) {
  auto emit = [&](const std::string& name, const json& data) { return out == nullptr || out->event(name, data); };
  json conv = *s.db.one("SELECT * FROM conversations WHERE id = ?", {job.conversation_id});
  std::string message_id = new_id("m");
  std::string model_id = job.model.value("id", std::string());

  // The chosen skill; "auto" takes the library's default skill.
  json skill = nullptr;
  // Takes the first enabled skill the role may use, default skills ahead of the others and then by
  // position. If none is allowed, the answer goes on without a skill.
  if (job.skill_id == "auto") {
    for (const auto& sk : s.db.query("SELECT * FROM skills WHERE enabled = 1 ORDER BY is_default DESC, position"))
      if (skill_allowed(s, job.role_id, sk["id"].get<std::string>())) {
        skill = sk;
        break;
      }
  } else if (job.skill_id) {
    if (auto sk = s.db.one("SELECT * FROM skills WHERE id = ?", {*job.skill_id})) skill = *sk;
  }

  bool alive = true;
  if (job.skill_id == "auto" && skill.is_object())
    alive = emit("skill_selected", {{"skill_id", skill["id"]}, {"name", skill["name"]}});

  std::string endpoint_name;
  bool started = false;
  // Later calls do nothing, so endpoint_name stays that of the first endpoint reported to the
  // client, and callers need not know whether the message has begun.
  auto start = [&](const std::string& endpoint) {
    if (started) return;
    started = true;
    endpoint_name = endpoint;
    alive = alive && emit("message_start", {{"message_id", message_id}, {"conversation_id", job.conversation_id},
                                             {"model", model_id}, {"endpoint_name", endpoint}});
  };
  bool failed_answer = false;
  // Opens the message first, so an error event always has a message_start before it. The flag
  // reaches record_usage even when the client is gone.
  auto fail = [&](const std::string& code, const std::string& message, const std::string& endpoint) {
    failed_answer = true;
    start(endpoint);
    if (alive) alive = emit("error", {{"code", code}, {"message", message}});
  };

  // The request: instructions, then the conversation, trimmed from the oldest turn to fit.
  json messages = json::array({{{"role", "system"}, {"content", system_prompt(s, conv, job.user_id, skill)}}});
  json history = json::array();
  // Rows with the role tool are left out: results of tools used in earlier answers are not sent
  // again.
  for (const auto& row : s.db.query("SELECT role, content, attachments FROM messages WHERE conversation_id = ? AND folded = 0 "
                                    "AND role IN ('user', 'assistant') ORDER BY seq", {job.conversation_id}))
    history.push_back({{"role", row["role"]}, {"content", row["role"] == "user" ? user_content(s, row) : row["content"].get<std::string>()}});
  int64_t max_tokens = setting_number(s, "max_tokens");
  // A missing or non-numeric window counts as 0, meaning unknown; the setting alone then decides
  // the limit.
  int64_t window = job.model.value("context_window", json(0)).is_number() ? job.model["context_window"].get<int64_t>() : 0;
  int64_t limit = setting_number(s, "max_context_tokens");
  if (window > 0 && (limit <= 0 || window < limit)) limit = window;
  // Room for the answer is taken off the limit. With a limit of 8192 and no max_tokens set,
  // min(1024, 2048) leaves 7168; with max_tokens 1000 it is 7192. With no limit known the budget
  // is 0 and nothing is trimmed. Trimming keeps at least the newest message.
  int64_t budget = limit > 0 ? limit - (max_tokens > 0 ? max_tokens : std::min<int64_t>(1024, limit / 4)) : 0;
  while (budget > 0 && history.size() > 1 && tokens_of(messages) + tokens_of(history) > budget) history.erase(history.begin());
  for (auto& m : history) messages.push_back(m);

  // The client gets message_start, error and message_end in turn, so it can close the message as
  // usual. Usage is recorded as failed, and no message row is written.
  if (model_id.empty() || candidates.empty()) {
    fail("model_unavailable", model_id.empty() ? "No model is available on the configured endpoints."
                                                : "No endpoint serving " + model_id + " is reachable.", "");
    record_usage(s, {job.user_id, model_id, 0, 0, 0, 0, true}, s.now());
    if (alive) emit("message_end", {{"message_id", message_id}});
    if (alive && out) out->finish();
    return message_id;
  }
  // Trimming stops at one message, so this catches a question or a system prompt that is too long
  // by itself. No request is sent; the first candidate only lends its name to the events.
  if (budget > 0 && tokens_of(messages) > budget) {
    fail("context_length", "The request does not fit the context window of " + model_id + ".", candidates.front().name);
    record_usage(s, {job.user_id, model_id, 0, 0, 0, 0, true}, s.now());
    if (alive) emit("message_end", {{"message_id", message_id}});
    if (alive && out) out->finish();
    return message_id;
  }

  // Project files are searched only while the asker still sees the project.
  auto project = project_for_chat(s, job.user_id, conv);

  // Card numbers in the answer are masked before anyone sees or stores them, when the setting asks for it.
  const bool mask_cards_on = setting(s, "pii_mask_cards") == true;
  // Keeps state between pieces, because a card number may be split over several deltas. push can
  // therefore return less than it was given, and finish hands out the rest.
  CardMaskStream masker;

  // project_id stays empty unless the project was found for this user, and run_tool refuses a
  // project search without it.
  ToolContext tctx{job.user_id, job.conversation_id, message_id, job.origin_base,
                   project ? std::optional<std::string>((*project)["id"]) : std::nullopt};
  std::vector<std::string> tool_names;
  if (job.model.value("tool_mode", json()) == "native")
    tool_names = offered_tools(s, tctx, skill.is_object() ? parse_json_column(skill["tool_names"]) : json());

  // These gather over all rounds, as the stored answer is one message; round_text holds a single
  // round's share for the next request.
  std::string content, reasoning;
  int64_t reasoning_ms = 0;
  json tool_calls = json::array(), sources = json::array(), usage = nullptr;
  std::vector<std::string> tool_summaries;
  int64_t prompt_tokens = 0, completion_tokens = 0;
  int64_t reasoning_tokens = -1;  // -1: the endpoint did not report it, so the reasoning text is estimated
  bool counted = false;
  std::optional<Steady::time_point> first_token;
  std::optional<int64_t> ttft_ms;
  auto began = Steady::now();
  // Runs on the first reasoning, text or tool call, whichever comes first, and once per answer.
  // ttft_ms counts from the start of the job, so the preparation above is part of it.
  auto first_output = [&] {
    if (first_token) return;
    first_token = Steady::now();
    ttft_ms = s.now() - job.started_ms;
  };

  size_t endpoint_index = 0;
  // A copy that changes when another endpoint takes over, so later rounds stay with the one that
  // answered.
  UpstreamTarget target = candidates[0];
  for (int round = 0; alive && round < kMaxRounds; ++round) {
    json body = {{"model", model_id}, {"messages", messages}, {"stream", true}, {"stream_options", {{"include_usage", true}}}};
    if (max_tokens > 0) body["max_tokens"] = max_tokens;
    // The last round offers no tools, which leaves the model to answer in text with the results it
    // has. Tools are thus offered in five of the six rounds.
    if (!tool_names.empty() && round + 1 < kMaxRounds) body["tools"] = tool_definitions(tool_names);

    std::string round_text;
    std::vector<PendingCall> calls;
    std::optional<Steady::time_point> reasoning_started;
    bool output = false;
    std::string stream_error;
    // Reasoning time runs from the first reasoning delta to the first text, tool call or end of
    // the stream, and adds up over rounds.
    auto stop_reasoning = [&] {
      if (!reasoning_started) return;
      reasoning_ms += std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - *reasoning_started).count();
      reasoning_started.reset();
    };
    UpstreamReply reply;
    // Repeats only to move on to the next endpoint; otherwise one pass per round.
    for (;;) {
      s.endpoint_metrics.started(target.id, model_id);
      OpenAiClient client(target, s.cfg.upstream_timeout_ms);
      reply = client.stream_chat(merge_overrides(body, target.overrides), [&](const json& chunk) {
        start(target.name);
        if (!alive) return false;
        // An endpoint can report an error inside a stream that began with a good status, so the
        // text is kept and judged together with the reply afterwards.
        if (chunk.contains("error")) {
          const json& e = chunk["error"];
          stream_error = e.is_object() && e.contains("message") && e["message"].is_string() ? e["message"].get<std::string>()
                                                                                           : e.dump();
          return false;
        }
        if (chunk.contains("usage") && chunk["usage"].is_object()) {
          const json& u = chunk["usage"];
          // Counts add up over rounds, since each round sends the whole prompt again: 1000 and
          // then 1400 are recorded as 2400. A reported prompt count also marks the completion
          // count as usable in place of an estimate.
          if (u.contains("prompt_tokens") && u["prompt_tokens"].is_number_integer()) prompt_tokens += u["prompt_tokens"].get<int64_t>(), counted = true;
          if (u.contains("completion_tokens") && u["completion_tokens"].is_number_integer()) completion_tokens += u["completion_tokens"].get<int64_t>();
          // Engines that think aloud say how much of the completion was reasoning.
          if (u.contains("completion_tokens_details") && u["completion_tokens_details"].is_object()) {
            const json& d = u["completion_tokens_details"];
            // The max turns the -1 of "not reported" into 0 before adding: 120 gives 120, not 119,
            // and a further 30 gives 150.
            if (d.contains("reasoning_tokens") && d["reasoning_tokens"].is_number_integer())
              reasoning_tokens = std::max<int64_t>(0, reasoning_tokens) + d["reasoning_tokens"].get<int64_t>();
          }
        }
        // The usage chunk usually has an empty choices list, so its counts must be read before
        // this return.
        if (!chunk.contains("choices") || !chunk["choices"].is_array() || chunk["choices"].empty() || !chunk["choices"][0].is_object())
          return true;
        const json delta = chunk["choices"][0].value("delta", json::object());
        if (!delta.is_object()) return true;
        // Engines use either name. The break below takes the first one filled, so a delta carrying
        // both is not added twice.
        for (const char* k : {"reasoning_content", "reasoning"}) {
          if (!delta.contains(k) || !delta[k].is_string() || delta[k].get<std::string>().empty()) continue;
          if (!reasoning_started) reasoning_started = Steady::now();
          first_output();
          output = true;
          reasoning += delta[k].get<std::string>();
          if (!(alive = emit("reasoning_delta", {{"delta", delta[k]}}))) return false;
          break;
        }
        if (delta.contains("content") && delta["content"].is_string() && !delta["content"].get<std::string>().empty()) {
          stop_reasoning();
          first_output();
          output = true;
          std::string piece = delta["content"].get<std::string>();
          // From here on only the masked text is used: the client, the stored message and the next
          // round's request all get the same. The piece may be empty while the masker holds text
          // back, hence the check before sending.
          if (mask_cards_on) piece = masker.push(piece);
          round_text += piece;
          content += piece;
          if (!piece.empty() && !(alive = emit("text_delta", {{"delta", piece}}))) return false;
        }
        if (delta.contains("tool_calls") && delta["tool_calls"].is_array()) {
          stop_reasoning();
          first_output();
          output = true;
          for (const auto& tc : delta["tool_calls"]) {
            if (!tc.is_object()) continue;
            // Fragments of one call share an index; a fragment without one starts a new call. If
            // index 1 arrives first, the list grows to two entries and entry 0 stays nameless
            // until it is filled or removed below.
            size_t index = tc.contains("index") && tc["index"].is_number_unsigned() ? tc["index"].get<size_t>() : calls.size();
            // The index comes from the endpoint and sets the size of the list, so it is bounded
            // before the resize.
            if (index > 64) continue;
            if (calls.size() <= index) calls.resize(index + 1);
            PendingCall& call = calls[index];
            // The id is replaced but name and arguments are appended, as they may come in parts:
            // {"que followed by ry":"vat"} makes one JSON text.
            if (tc.contains("id") && tc["id"].is_string()) call.id = tc["id"];
            if (tc.contains("function") && tc["function"].is_object()) {
              const json& f = tc["function"];
              if (f.contains("name") && f["name"].is_string()) call.name += f["name"].get<std::string>();
              if (f.contains("arguments") && f["arguments"].is_string()) call.arguments += f["arguments"].get<std::string>();
            }
          }
        }
        return true;
      });
      stop_reasoning();
      if (mask_cards_on) {
        // Must run after each stream, or text held back at its end would be missing from this
        // round and turn up in the next.
        std::string rest = masker.finish();
        round_text += rest;
        content += rest;
        if (!rest.empty() && alive) alive = emit("text_delta", {{"delta", rest}});
      }
      bool failed = !reply.ok() || !stream_error.empty();
      std::optional<double> rate;
      if (first_token && !failed) {
        double secs = std::chrono::duration<double>(Steady::now() - *first_token).count();
        // Tokens per second to one decimal: 100 tokens in 3 seconds give 33.3. The check before it
        // avoids dividing by almost nothing.
        if (secs > 0.0005) rate = std::round((counted ? completion_tokens : estimate_tokens(content)) / secs * 10) / 10;
      }
      // Closes the started call made for this attempt. A client that leaves cuts the stream short
      // as well, and alive keeps that from counting as the endpoint's failure.
      s.endpoint_metrics.finished(target.id, model_id, s.now(), failed && alive,
                                  first_token ? std::optional<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(*first_token - began).count())
                                              : std::nullopt,
                                  rate);
      // An endpoint that does not answer at all is marked down and the next one serving the model is
      // tried, as long as nothing of the answer has been sent yet.
      bool unreachable = reply.status == 0 || reply.status >= 500;
      if (unreachable && alive) record_health(s, target.id, false, reply_error(reply, target.api_key));
      // Moving on is limited to the first round with no output yet; after that, another endpoint
      // would begin a second answer behind the text already shown.
      if (unreachable && alive && round == 0 && !output && endpoint_index + 1 < candidates.size()) {
        target = candidates[++endpoint_index];
        continue;
      }
      break;
    }
    if (!alive) break;
    if (!reply.ok() || !stream_error.empty()) {
      // An error from within the stream has the key scrubbed out before the client sees it;
      // classify receives the key for the error texts it reads from the reply.
      auto [code, message] = reply.ok() ? std::pair<std::string, std::string>{"upstream_error", "The model endpoint stopped: " +
                                                                                                     scrub_secret(stream_error, target.api_key)}
                                        : classify(reply, target.api_key, model_id);
      fail(code, message, target.name);
      break;
    }
    // A stream may end well without a single chunk; the client still needs its message_start.
    start(target.name);
    // Drops entries that never got a name, such as gaps left by skipped indexes. With none left,
    // this turn was the final answer.
    calls.erase(std::remove_if(calls.begin(), calls.end(), [](const PendingCall& c) { return c.name.empty(); }), calls.end());
    if (calls.empty()) break;

    // Carry out the calls and give the model their results.
    json assistant_calls = json::array();
    json results = json::array();
    for (auto& call : calls) {
      // The result message refers to its call by id, so a call that came without one gets one
      // here.
      if (call.id.empty()) call.id = new_id("call");
      // Parsing without exceptions yields a discarded value for bad JSON. Empty arguments count as
      // {}, so a call without parameters is accepted.
      json args = json::parse(call.arguments.empty() ? "{}" : call.arguments, nullptr, false);
      bool args_ok = !args.is_discarded() && args.is_object();
      json shown_args = args_ok ? args : json{{"raw", call.arguments}};
      if (!(alive = emit("tool_call_start", {{"tool_call_id", call.id}, {"name", call.name}, {"arguments", shown_args}, {"mode", "native"}})))
        break;
      auto t0 = Steady::now();
      ToolOutcome outcome;
      if (!args_ok) {
        outcome.status = "error";
        outcome.summary = "The arguments are not a JSON object";
        outcome.result = {{"error", outcome.summary}};
        outcome.for_model = "Error: the arguments must be a JSON object.";
      } else {
        // Turns an exception, such as one from a query that is not a string, into an outcome the
        // model can read; otherwise it would end the whole answer and nothing gathered so far
        // would be stored.
        try {
          outcome = run_tool(s, tctx, call.name, args);
        } catch (const std::exception& e) {
          outcome.status = "error";
          outcome.summary = "The tool failed";
          outcome.result = {{"error", outcome.summary}};
          outcome.for_model = "Error: the tool failed.";
        }
      }
      int64_t duration = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t0).count();
      tool_calls.push_back({{"id", call.id}, {"name", call.name}, {"arguments", shown_args}, {"result", outcome.result},
                            {"status", outcome.status}, {"duration_ms", duration}, {"mode", "native"},
                            {"result_summary", outcome.summary}});
      tool_summaries.push_back(outcome.summary);
      audit::record_tool_call(s, job.user_id, call.name, outcome.status, outcome.summary, job.conversation_id);
      alive = emit("tool_call_end", {{"tool_call_id", call.id}, {"status", outcome.status}, {"duration_ms", duration},
                                     {"result_summary", outcome.summary}, {"mode", "native"}, {"result", outcome.result}});
      if (alive && outcome.sources.is_array()) {
        // The event carries the full list so far, not just this call's passages, so a client can
        // replace what it shows.
        for (const auto& src : outcome.sources) sources.push_back(src);
        alive = emit("sources", {{"items", sources}});
      }
      // Sends back the argument text as the model wrote it. Call and result are added together,
      // because the protocol expects a tool message for each call id.
      assistant_calls.push_back({{"id", call.id}, {"type", "function"}, {"function", {{"name", call.name}, {"arguments", call.arguments}}}});
      results.push_back({{"role", "tool"}, {"tool_call_id", call.id}, {"content", outcome.for_model}});
      if (!alive) break;
    }
    if (!alive) break;
    // The message holding the calls must come before their results. Its content is null when the
    // model wrote no text with them.
    messages.push_back({{"role", "assistant"}, {"content", round_text.empty() ? json(nullptr) : json(round_text)}, {"tool_calls", assistant_calls}});
    for (auto& r : results) messages.push_back(r);
  }

  double seconds = first_token ? std::chrono::duration<double>(Steady::now() - *first_token).count() : 0;
  // Without reported counts, reasoning is estimated along with the text, as it is part of what the
  // model generated.
  int64_t completion = counted ? completion_tokens : estimate_tokens(reasoning + content);
  usage = {{"prompt_tokens", counted ? prompt_tokens : tokens_of(messages)},
           {"completion_tokens", completion},
           {"tokens_per_s", seconds > 0.001 ? json(std::round(completion / seconds * 10) / 10) : json(nullptr)},
           {"ttft_ms", ttft_ms ? json(*ttft_ms) : json(nullptr)},
           {"endpoint_name", endpoint_name},
           {"model", model_id}};
  // An answer with neither text nor tool calls sends no usage event, but it is still recorded just
  // below, with the failed flag if there was an error.
  if (alive && (!content.empty() || !tool_calls.empty())) alive = emit("usage", usage);
  record_usage(s, {job.user_id, model_id, usage["prompt_tokens"].get<int64_t>(), completion,
                   reasoning_tokens >= 0 ? reasoning_tokens : (reasoning.empty() ? 0 : estimate_tokens(reasoning)),
                   static_cast<int64_t>(tool_calls.size()), failed_answer},
               s.now());

  // Store what exists, even when the client went away half-way.
  if (!content.empty() || !tool_calls.empty() || !reasoning.empty()) {
    // One transaction keeps the numbering and the rows together. Tool summaries come before the
    // answer: if next_seq gives 12 and two tools ran, they take 12 and 13 and the answer takes 14.
    s.db.transaction([&] {
      int64_t seq = next_seq(s, job.conversation_id);
      std::string now = s.now_iso();
      for (const auto& summary : tool_summaries)
        s.db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at) VALUES (?, ?, ?, 'tool', ?, ?)",
                  {new_id("m"), job.conversation_id, seq++, summary, now});
      s.db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at, tool_calls, sources, usage, "
                "reasoning, reasoning_ms, skill_id, skill_name, model, endpoint_name) "
                "VALUES (?, ?, ?, 'assistant', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {message_id, job.conversation_id, seq, content, now, tool_calls.dump(), sources.dump(), usage.dump(),
                 reasoning.empty() ? SqlValue() : SqlValue(reasoning), reasoning.empty() ? SqlValue() : SqlValue(reasoning_ms),
                 skill.is_object() ? SqlValue(skill["id"].get<std::string>()) : SqlValue(),
                 skill.is_object() ? SqlValue(skill["name"].get<std::string>()) : SqlValue(), model_id, endpoint_name});
      // Shares the timestamp of the new rows, so the conversation is dated by its latest answer.
      s.db.exec("UPDATE conversations SET updated_at = ? WHERE id = ?", {now, job.conversation_id});
    });
  }
  // Sent after the transaction, so a client that reloads on this event finds the message stored.
  if (alive) alive = emit("message_end", {{"message_id", message_id}, {"conversation_id", job.conversation_id}});
  if (alive && out) out->finish();
  return message_id;
}

}  // namespace vesk
