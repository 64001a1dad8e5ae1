/*
 * Writes the assistant's answer to one question, sends it as events when an emitter is given, and
 * stores it together with its tool results. produce_answer looks up the endpoints of the model:
 * when the first one is this server itself, stream_answer writes the answer in this process,
 * otherwise produce_upstream_answer takes over. stream_answer reads its setup in one database
 * snapshot, sends reasoning, tool calls and text in that order, and saves them in one transaction
 * before it announces the end. A failure becomes an error event through end_failed, or reaches the
 * caller as an exception when there is no stream.
 */
#include "audit/audit_log.h"
#include "chat/chat_service.h"

#include "admin/settings_store.h"
#include "auth/grants.h"
#include "chat/card_mask.h"
#include "catalog/skill_access.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "chat/conversations.h"
#include "core/crypto.h"
#include "chat/demo_model.h"
#include "usage/usage.h"
#include "core/records.h"
#include "core/services.h"
#include "http/sse.h"
#include "files/store.h"
#include "ingest/search.h"
#include "projects/project_access.h"
#include "knowledge/kb_access.h"
#include "upstream/routing.h"
#include "upstream/self_hosted.h"
#include "upstream/upstream_chat.h"

namespace vesk {
namespace {

// Sizes below 1024 stay exact and larger ones get one decimal: 1536 gives "1.5 KB". KB is the
// largest unit, so 5 MB reads "5120.0 KB".
std::string format_size(size_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f KB", bytes / 1024.0);
  return buf;
}

// Passages that a knowledge or project search returns: the best matches in the index for the question,
// from the project's files or from the knowledge bases the asker may read. A skill that names knowledge
// bases reads only those (of the ones the asker may read).
json search_sources(Services& s, const json& conv, bool project, const std::string& user_id, const std::string& query,
                    const std::vector<std::string>& skill_kbs) {
  // Stays empty when the asker cannot see the project or the user row is missing; the search then
  // runs with an empty owner list.
  std::vector<std::string> owners;
  FileSpace::Kind kind = FileSpace::Kind::KnowledgeBase;
  if (project) {
    kind = FileSpace::Kind::Project;
    if (auto p = project_for_chat(s, user_id, conv)) owners.push_back((*p)["id"]);
  } else if (auto user = s.db.one("SELECT u.id, u.role_id, u.department_id, r.is_admin FROM users u JOIN roles r ON r.id = u.role_id "
                                  "WHERE u.id = ?", {user_id})) {
    User asker;
    asker.id = user_id;
    asker.role_id = (*user)["role_id"];
    asker.is_admin = (*user)["is_admin"].get<int64_t>() != 0;
    if ((*user)["department_id"].is_string()) asker.department_id = (*user)["department_id"].get<std::string>();
    owners = readable_kb_ids(s, asker);
    // An empty list means the skill sets no limit. Otherwise ids are only removed from what the
    // asker may read, so naming a knowledge base in a skill gives nobody access to it.
    if (!skill_kbs.empty()) {
      std::erase_if(owners, [&](const std::string& id) {
        return std::find(skill_kbs.begin(), skill_kbs.end(), id) == skill_kbs.end();
      });
    }
  }
  // The limit of 5 is fixed here. plan_answer shows the same number as top_k in the call's
  // arguments, but that value is not read, so change both together.
  json items = search_passages(s, kind, owners, query, 5);
  // Rounds through whole hundredths: 0.8765 becomes 87.65, then 88, then 0.88.
  for (auto& item : items) {
    // Sources show relevance with two decimals; the passage itself stays with the tool result.
    item["score"] = std::round(item["score"].get<double>() * 100) / 100;
  }
  return items;
}

// The passage's opening words, for citing it in the answer.
std::string quote_of(const std::string& text) {
  std::string flat;
  for (char c : text) flat += c == '\n' ? ' ' : c;
  // The limit counts bytes. The cut falls on the last blank at or before byte 160, but a blank
  // before byte 80 would drop over half of the allowed length, so then the cut is made at 160
  // itself.
  if (flat.size() > 160) {
    size_t cut = flat.rfind(' ', 160);
    if (cut == std::string::npos || cut < 80) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back to its first byte
      // drops a split character whole instead of leaving half of it in the quote.
      cut = 160;  // no space to cut at: stay on a character boundary
      while (cut > 0 && (static_cast<unsigned char>(flat[cut]) & 0xC0) == 0x80) --cut;
    }
    flat = flat.substr(0, cut) + "…";
  }
  return "“" + flat + "”";
}

// Spaces out the pieces of a scripted answer. A delay of zero or less makes each pause return at
// once.
class Pacer {
 public:
  explicit Pacer(int delay_ms) : delay_ms_(delay_ms) {}
  void pause(int factor = 1) const {
    if (delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_ * factor));
  }

 private:
  int delay_ms_;
};

// The conversation was deleted while its answer was being written: nothing more can be stored in it.
struct ConversationGone : std::runtime_error {
  ConversationGone() : std::runtime_error("the conversation was deleted during the answer") {}
};

// Turns a missing row into ConversationGone, so callers need no null check. stream_answer also
// reads a new artifact back through it, so a vanished artifact is reported as a deleted
// conversation too, unless end_failed is given another exception.
json live_row(Services& s, const char* sql, const std::string& id) {
  auto row = s.db.one(sql, {id});
  if (!row) throw ConversationGone();
  return *row;
}

// What routing measures of an answer written in the process.
struct Measured {
  bool failed = false;
  // Empty when the answer never got as far as its first piece of text.
  std::optional<int64_t> ttft_ms;
  // Empty when the text took a millisecond or less, too short for a meaningful rate.
  std::optional<double> tokens_per_s;
};

// Declared ahead because the two produce functions call it before its definition, which sits in
// the second unnamed namespace block below.
Measured stream_answer(Services& s, const ChatJob& job, SseEmitter* out, const std::string& message_id, const UpstreamTarget& via);

// Ends a stream whose answer could not be written with an error event, as the client expects.
void end_failed(Services& s, const ChatJob& job, SseEmitter* out, const std::string& message_id, const std::exception& e) {
  // A deletion may also show up as some other exception, so the conversation is looked up again
  // before the error is called a server error. If that lookup fails as well, the exception is
  // swallowed and `gone` stays false. `out` must not be null; both callers rethrow before they get
  // here without a stream.
  bool gone = dynamic_cast<const ConversationGone*>(&e) != nullptr;
  if (!gone) {
    try {
      gone = !s.db.one("SELECT id FROM conversations WHERE id = ?", {job.conversation_id});
    } catch (const std::exception&) {
    }
  }
  std::fprintf(stderr, "chat %s: answer %s: %s\n", job.conversation_id.c_str(), gone ? "stopped" : "failed", e.what());
  if (out->open()) {
    json error = gone ? json{{"code", "conversation_deleted"},
                             {"message", "The conversation was deleted while the answer was being written."}}
                      : json{{"code", "server_error"}, {"message", "The answer could not be completed because of a server error."}};
    // The closing event follows only when the error event went out.
    if (out->event("error", error)) out->event("message_end", {{"message_id", message_id}, {"conversation_id", job.conversation_id}});
  }
}

// Both callers run this inside their try block before any answer is written, so a failing audit
// entry stops the answer and is handled like any other failure.
void record_model_call(Services& s, const ChatJob& job, const std::string& endpoint) {
  audit::record(s, audit::Actor{job.user_id, job.username}, "model_call", "Model call to " + job.model.value("id", std::string("?")),
                {{"model", job.model.value("id", "")}, {"endpoint", endpoint},
                 {"conversation_id", job.conversation_id}, {"upstream", job.model.value("upstream", false)}});
}

}  // namespace

std::string produce_answer(Services& s, const ChatJob& job, SseEmitter* out) {
  std::string message_id = new_id("m");
  // No failure may leave the stream handler: it ends the stream with an error event instead, and the
  // client shows it as the answer's error.
  try {
    record_model_call(s, job, job.model.value("endpoint_name", ""));
    std::string model_id = job.model.value("id", std::string());
    // A model without an id gets an empty candidate list, which sends the job to
    // produce_upstream_answer. Only the first candidate decides whether the answer is written
    // here.
    auto candidates = model_id.empty() ? std::vector<UpstreamTarget>{} : endpoints_for_model(s, model_id);
    // The server's own model interface is answered here rather than over a connection to itself.
    if (candidates.empty() || !is_self_base(s, candidates.front().base_url)) return produce_upstream_answer(s, job, out, candidates);
    const UpstreamTarget& via = candidates.front();
    // Each started() is paired with one finished(): the catch below reports a failure for an
    // exception, and the call after it reports the measured result. A new way out between them
    // would have to keep that pairing.
    s.endpoint_metrics.started(via.id, model_id);
    Measured m;
    try {
      m = stream_answer(s, job, out, message_id, via);
    } catch (...) {
      s.endpoint_metrics.finished(via.id, model_id, s.now(), true, std::nullopt, std::nullopt);
      throw;
    }
    // m.failed can be true without an exception: stream_answer returns it after sending a planned
    // error such as context_length.
    s.endpoint_metrics.finished(via.id, model_id, s.now(), m.failed, m.ttft_ms, m.tokens_per_s);
  } catch (const std::exception& e) {
    if (!out) throw;  // no stream to end: the caller fails loudly
    end_failed(s, job, out, message_id, e);
  }
  // The id is returned even after end_failed has run, so a caller cannot take it as proof that a
  // message with this id was stored.
  return message_id;
}

// Skips the endpoint lookup and the endpoint metrics of produce_answer: the caller names the
// endpoint, and the measurements of stream_answer are dropped.
std::string produce_scripted_answer(Services& s, const ChatJob& job, SseEmitter* out, const UpstreamTarget& endpoint) {
  std::string message_id = new_id("m");
  try {
    record_model_call(s, job, endpoint.name);
    stream_answer(s, job, out, message_id, endpoint);
  } catch (const std::exception& e) {
    if (!out) throw;
    end_failed(s, job, out, message_id, e);
  }
  return message_id;
}

namespace {

// `alive` turns false at the first event that cannot be delivered and stays false. Later tools,
// text and events are then skipped, but finish() still stores what exists and the usage is still
// recorded.
Measured stream_answer(Services& s, const ChatJob& job, SseEmitter* out, const std::string& message_id, const UpstreamTarget& via) {
  Pacer pace(job.delay_ms);
  // Without an emitter each event counts as delivered, so the answer is written to its end.
  auto emit = [&](const std::string& name, const json& data) { return out == nullptr || out->event(name, data); };
  // job.model is const here, so "id" has to be present; reading a missing key this way would not
  // create it.
  std::string model_id = job.model["id"], endpoint = via.name;
  const ScriptedModel* model = scripted_model(model_id);
  bool prompted = model && !model->native_tools;
  // The endpoint's overrides reach the scripted model as they would over HTTP; of them it knows only the
  // template switch that turns reasoning off.
  const json kwargs = via.overrides.value("chat_template_kwargs", json::object());
  // Reasoning stays on unless the switch is present and exactly the boolean false; null or 0 does
  // not turn it off.
  bool thinking = !(kwargs.is_object() && kwargs.contains("enable_thinking") && kwargs["enable_thinking"] == false);
  Measured measured;

  // Only the id is filled in. search_sources reads the role and department from the database
  // itself.
  User asker;
  asker.id = job.user_id;
  json conv;
  std::optional<json> project;
  PlanInput in{job.question, false, {}};
  AnswerPlan plan;
  json skill_id = nullptr, skill_name = nullptr;
  std::vector<std::string> skill_kbs;
  std::optional<std::string> error;
  // Everything the answer is set up from, read at once: with many answers starting together, each read of
  // its own would wait for the database again.
  s.db.snapshot([&] {
    conv = live_row(s, "SELECT * FROM conversations WHERE id = ?", job.conversation_id);
    // A project the asker no longer sees lends the conversation neither its files nor its instructions.
    project = project_for_chat(s, job.user_id, conv);
    in.in_project = project.has_value();
    if (project) in.project_instructions = (*project)["instructions"];
    for (const auto& a : job.attachments) in.attachment_names.push_back(a["filename"]);
    plan = plan_answer(in);
    if (!thinking) plan.reasoning.clear();
    // The scripted model uses only the tools the asker's role grants and the workspace has switched on; a
    // project search counts as knowledge search.
    RoleGrants grants = role_grants(s, job.role_id);
    std::erase_if(plan.tools, [&](const ToolPlan& t) {
      return !grants.tool(t.name == "project_search" ? std::string("kb_search") : t.name) ||
             !tool_switched_on(s, t.name, ToolRunner::Scripted);
    });

    auto take_skill = [&](const json& sk) {
      skill_id = sk["id"];
      skill_name = sk["name"];
      skill_kbs = parse_json_column(sk["kb_ids"], json::array()).get<std::vector<std::string>>();
    };
    // "auto" takes the built-in skill that plan_answer chose by keyword, provided it is enabled
    // and the asker's role may use it. When no row matches, the skill fields stay null and the
    // answer goes on without a skill.
    if (job.skill_id == "auto") {
      auto sk = s.db.one("SELECT id, name, kb_ids FROM skills WHERE builtin_key = ? AND enabled = 1", {plan.auto_skill_key});
      if (sk && skill_allowed(s, job.role_id, (*sk)["id"].get<std::string>())) take_skill(*sk);
    } else if (job.skill_id) {
      if (auto sk = s.db.one("SELECT id, name, kb_ids FROM skills WHERE id = ?", {*job.skill_id})) take_skill(*sk);
    }

    // An unusable model overrides the error the plan asked for. The context size is estimated only
    // when neither applies.
    error = plan.error_code;
    if (!model || !model->answers) error = "model_unavailable";
    if (!error) {
      json estimate = context_estimate(s, conv, asker);
      if (estimate["estimated_tokens"].get<int64_t>() > estimate["max_context_tokens"].get<int64_t>()) error = "context_length";
    }
  });

  std::string content, reasoning;
  int64_t reasoning_ms = 0;
  json tool_calls = json::array(), sources = json::array(), usage = nullptr;
  std::vector<json> tool_messages;
  bool alive = true;
  int64_t first_token_ms = -1;

  auto finish = [&]() {
    // Store what exists, even when the client went away half-way.
    if (content.empty() && tool_calls.empty() && reasoning.empty()) return;
    s.db.transaction([&] {
      // Checked again inside the transaction, because the conversation may have been deleted since
      // the snapshot. The exception then leaves before anything is inserted.
      live_row(s, "SELECT id FROM conversations WHERE id = ?", job.conversation_id);
      // Tool messages take the first numbers and the assistant message the next one: with next_seq
      // at 7 and two tools, the tools get 7 and 8 and the answer 9.
      int64_t seq = next_seq(s, job.conversation_id);
      std::string now = s.now_iso();
      for (const auto& tm : tool_messages)
        s.db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at) VALUES (?, ?, ?, 'tool', ?, ?)",
                  {new_id("m"), job.conversation_id, seq++, tm["content"].get<std::string>(), now});
      s.db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at, tool_calls, sources, usage, "
                "reasoning, reasoning_ms, skill_id, skill_name, model, endpoint_name) "
                "VALUES (?, ?, ?, 'assistant', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {message_id, job.conversation_id, seq, content, now, tool_calls.dump(), sources.dump(),
                 usage.is_null() ? SqlValue() : SqlValue(usage.dump()),
                 reasoning.empty() ? SqlValue() : SqlValue(reasoning), reasoning.empty() ? SqlValue() : SqlValue(reasoning_ms),
                 skill_id.is_null() ? SqlValue() : SqlValue(skill_id.get<std::string>()),
                 skill_name.is_null() ? SqlValue() : SqlValue(skill_name.get<std::string>()), model_id, endpoint});
      s.db.exec("UPDATE conversations SET updated_at = ? WHERE id = ?", {now, job.conversation_id});
    });
  };

  // Announced only for "auto", where the client does not yet know which skill was taken, and
  // before message_start.
  if (!skill_id.is_null() && job.skill_id == "auto")
    alive = emit("skill_selected", {{"skill_id", skill_id}, {"name", skill_name}});
  alive = alive && emit("message_start", {{"message_id", message_id}, {"conversation_id", job.conversation_id},
                                           {"model", model_id}, {"endpoint_name", endpoint}});

  // A planned error ends here without finish(), so no message is stored. Usage gets an entry with
  // zero counts and its last flag set, and measured.failed makes produce_answer report a failure
  // for the endpoint.
  if (error) {
    std::string message = *error == "context_length"
                              ? "The request does not fit the context window of " + model_id + "."
                              : "No endpoint serving " + model_id + " is reachable.";
    if (alive) alive = emit("error", {{"code", *error}, {"message", message}});
    record_usage(s, {job.user_id, model_id, 0, 0, 0, 0, true}, s.now());
    if (alive) emit("message_end", {{"message_id", message_id}});
    if (out) out->finish();
    measured.failed = true;
    return measured;
  }

  if (alive && !plan.reasoning.empty()) {
    auto started = std::chrono::steady_clock::now();
    for (const auto& d : split_deltas(plan.reasoning)) {
      pace.pause();
      // Added before sending, so a piece the client did not receive is still part of the stored
      // reasoning.
      reasoning += d;
      if (!(alive = emit("reasoning_delta", {{"delta", d}}))) break;
    }
    reasoning_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  }

  std::vector<ProducedItem> produced;
  // Attachments go in first, so the answer lists them first. The attachment_read branch below adds
  // no item of its own.
  for (const auto& a : job.attachments) produced.push_back({"attachment", a["id"], a["filename"], ""});
  for (size_t i = 0; alive && i < plan.tools.size(); ++i) {
    const ToolPlan& t = plan.tools[i];
    std::string call_id = new_id("call");
    std::string mode = prompted ? "prompted" : "native";
    json call = {{"id", call_id}, {"name", t.name}, {"arguments", t.arguments}, {"result", nullptr},
                 {"status", "running"}, {"duration_ms", nullptr}, {"mode", mode}};
    // A tool whose start event cannot be sent is neither run nor recorded.
    if (!(alive = emit("tool_call_start", {{"tool_call_id", call_id}, {"name", t.name}, {"arguments", t.arguments}, {"mode", mode}})))
      break;
    auto started = std::chrono::steady_clock::now();
    // This pause lies inside the measured time: with a delay of 20 ms, duration_ms is at least
    // 100.
    pace.pause(5);
    json result = nullptr;
    std::string summary, status = "done";
    // Tested before the tool names, so a tool planned to fail does none of its work. The answer
    // still continues with the next tool.
    if (t.fails) {
      status = "error";
      summary = "Traceback: ZeroDivisionError: division by zero";
      result = {{"error", summary}, {"exit_code", 1}};
    } else if (t.name == "kb_search" || t.name == "project_search") {
      json passages = search_sources(s, conv, t.name == "project_search", job.user_id,
                                     t.arguments.value("query", job.question), skill_kbs);
      summary = std::to_string(passages.size()) + (passages.size() == 1 ? " passage found" : " passages found");
      result = {{"hits", passages.size()}, {"passages", json::array()}};
      sources = json::array();
      for (const auto& p : passages) {
        result["passages"].push_back({{"document_id", p["document_id"]}, {"page", p["page"]}, {"text", p["text"]}});
        json src = p;
        src.erase("text");
        sources.push_back(src);
        // One line per document, quoting its first passage: five passages from two documents give
        // five sources but two lines in the answer.
        if (std::none_of(produced.begin(), produced.end(), [&](const ProducedItem& item) { return item.id == p["document_id"]; }))
          produced.push_back({"source", p["document_id"], p["filename"],
                              (p["page"].is_null() ? "" : "page " + std::to_string(p["page"].get<int>()) + ": ") +
                                  quote_of(p["text"])});
      }
    } else if (t.name == "web_search") {
      result = {{"results", json::array({{{"title", "Basel Committee — Basel III framework"}, {"url", "https://www.bis.org/bcbs/basel3.htm"},
                                          {"snippet", "The Basel III framework is a central element of the Basel Committee's response to the global financial crisis."}}})}};
      summary = "1 result";
      produced.push_back({"web", "https://www.bis.org/bcbs/basel3.htm", "the Basel Committee's page", ""});
    } else if (t.name == "python_run") {
      // No Python runs here. The output matches the code plan_answer shows: (0.148 + 0.121 +
      // 0.093) / 3 = 0.12067, so the two must change together.
      result = {{"stdout", "14.8%\n12.1%\n9.3%\n0.12066666666666666\n"}, {"exit_code", 0}};
      summary = "exit code 0";
      produced.push_back({"python", "", "", "mean of three ratios = 0.1207"});
    } else if (t.name == "file_create") {
      // The file is stored under message_id before that message exists; finish() inserts the row
      // later with the same id. Artifacts work the same way.
      std::string fid = store_file(s, {"files", t.file_name, "", t.file_content, job.user_id, job.conversation_id, message_id});
      result = {{"files", json::array({{{"id", fid}, {"filename", t.file_name}, {"size", t.file_content.size()}}})}};
      summary = "Created " + t.file_name;
      produced.push_back({"file", fid, t.file_name, format_size(t.file_content.size())});
    } else if (t.name == "artifact_create") {
      std::string aid = create_artifact(s, {job.user_id, t.artifact_title, t.artifact_kind, t.artifact_content,
                                            job.conversation_id, message_id});
      result = artifact_reference(live_row(s, "SELECT * FROM artifacts WHERE id = ?", aid), job.origin_base);
      summary = "Created " + t.artifact_title;
      const char* what = t.artifact_kind == "html" ? "page" : t.artifact_kind == "svg" ? "drawing"
                         : t.artifact_kind == "markdown" ? "document" : "text";
      produced.push_back({"artifact", aid, t.artifact_title, what});
    } else if (t.name == "attachment_read") {
      summary = "Read " + t.arguments.value("filename", std::string("the attachment"));
    }
    int64_t duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    call["status"] = status;
    call["duration_ms"] = duration;
    call["result"] = result;
    call["result_summary"] = summary;
    // Recorded before the end event, so a finished tool is kept even when the client leaves at
    // that moment. The tool message holds just the summary; the full result is in tool_calls.
    tool_calls.push_back(call);
    audit::record_tool_call(s, job.user_id, t.name, status, summary, job.conversation_id);
    tool_messages.push_back({{"content", summary}});
    alive = emit("tool_call_end", {{"tool_call_id", call_id}, {"status", status}, {"duration_ms", duration},
                                   {"result_summary", summary}, {"mode", mode}, {"result", result}});
    if (alive && (t.name == "kb_search" || t.name == "project_search")) alive = emit("sources", {{"items", sources}});
  }

  std::string answer = write_answer(in, plan, produced);
  // Masked before splitting, because split_deltas cuts after every third blank or newline and
  // could spread a number grouped by blanks over two pieces.
  if (setting(s, "pii_mask_cards") == true) answer = mask_cards(answer);
  auto text_started = std::chrono::steady_clock::now();
  for (const auto& d : split_deltas(answer)) {
    if (!alive) break;
    pace.pause();
    // Counted from the start of the job, so it includes setup, reasoning and tools.
    if (first_token_ms < 0) first_token_ms = s.now() - job.started_ms;
    content += d;
    alive = emit("text_delta", {{"delta", d}});
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - text_started).count();
  int completion = estimate_tokens(content);
  // Taken before finish() stores the new messages, so they are not in the database yet.
  json estimate = context_estimate(s, conv, asker);
  // The rate includes the pauses and has one decimal: 120 tokens in 3.5 seconds give 34.3.
  usage = {{"prompt_tokens", estimate["estimated_tokens"]},
           {"completion_tokens", completion},
           {"tokens_per_s", seconds > 0.001 ? json(std::round(completion / seconds * 10) / 10) : json(nullptr)},
           {"ttft_ms", first_token_ms >= 0 ? json(first_token_ms) : json(nullptr)},
           {"endpoint_name", endpoint},
           {"model", model_id}};
  if (alive) alive = emit("usage", usage);
  // Stored before message_end, so a client that reacts to that event finds the message. If the
  // conversation is gone, this throws and neither the usage entry nor the normal end follows.
  finish();
  record_usage(s, {job.user_id, model_id, estimate["estimated_tokens"].get<int64_t>(), completion,
                   reasoning.empty() ? 0 : estimate_tokens(reasoning), static_cast<int64_t>(tool_calls.size()), false},
               s.now());
  if (alive) alive = emit("message_end", {{"message_id", message_id}, {"conversation_id", job.conversation_id}});
  if (alive && out) out->finish();
  if (first_token_ms >= 0) measured.ttft_ms = first_token_ms;
  if (usage["tokens_per_s"].is_number()) measured.tokens_per_s = usage["tokens_per_s"].get<double>();
  return measured;
}

}  // namespace
}  // namespace vesk
