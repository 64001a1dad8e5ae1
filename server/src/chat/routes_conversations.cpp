#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "auth/grants.h"
#include "catalog/skill_access.h"
#include "chat/conversations.h"

#include "core/crypto.h"
#include "chat/demo_model.h"
#include "core/records.h"
#include "http/fields.h"
#include "http/json_text.h"
#include "http/routes.h"
#include "core/services.h"
#include "admin/settings_store.h"
#include "upstream/routing.h"

namespace vesk {
namespace {
// Titles are short labels; ids are short identifiers (empty for "none" where the field allows it).
constexpr TextRule kTitle{.allow_blank = true, .max_length = 300};
// Without allow_blank, unlike kOptionalId; project_id uses this rule, skill_id and model the
// other.
constexpr TextRule kId{.max_length = 200};
constexpr TextRule kOptionalId{.allow_blank = true, .max_length = 200};
}  // namespace

namespace {

// The columns of a message, in the order append_message_record reads them.
const std::string& message_columns() {
  static const std::string sql =
      "SELECT id, role, content, created_at, " + checked_json_column("attachments") + ", " + checked_json_column("tool_calls") +
      ", " + checked_json_column("sources") + ", " + checked_json_column("usage") +
      ", folded, reasoning, reasoning_ms, skill_id, skill_name, model, endpoint_name FROM messages "
      "WHERE conversation_id = ? ORDER BY seq";
  return sql;
}

// A streamed conversation leaves in pieces of about this size: few enough writes, and the first soon.
constexpr size_t kStreamPiece = 128 * 1024;
// The HTTP library compresses chunked answers of the bare JSON type with Brotli at its slowest setting
// (seconds for a long thread, where loopback and office networks gain nothing); with the charset
// parameter it sends them as they are.
constexpr const char* kStreamedJsonType = "application/json; charset=utf-8";

// The pieces of a conversation's text on their way from the thread reading them to the connection.
class PieceQueue {
 public:
  // False once the client has gone: nothing more is wanted.
  bool put(std::string piece) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    pieces_.push_back(std::move(piece));
    ready_.notify_one();
    return true;
  }
  // No more pieces come; `whole` tells whether the text is complete.
  void finish(bool whole) {
    std::lock_guard lock(mutex_);
    done_ = true;
    whole_ = whole;
    ready_.notify_one();
  }
  // The next piece, waiting for it; nothing once the reading has finished and every piece is taken.
  std::optional<std::string> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !pieces_.empty() || done_; });
    if (pieces_.empty()) return std::nullopt;
    std::string piece = std::move(pieces_.front());
    pieces_.pop_front();
    return piece;
  }
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    pieces_.clear();
  }
  bool whole() {
    std::lock_guard lock(mutex_);
    return whole_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> pieces_;
  bool done_ = false, whole_ = false, cancelled_ = false;
};

// One message as JSON text, read by column position: the columns holding JSON are written as stored
// (checked by the query, not rebuilt), so a long thread costs little more than copying its text. It
// is written as ASCII (json_text.h says why).
void append_message_record(std::string& out, const Db::Row& r) {
  const auto key = [&out](std::string_view name) {
    out += ",\"";
    out += name;
    out += "\":";
  };
  const auto text = [&](int c) {
    if (r.is_null(c))
      out += "null";
    else
      append_json_string(out, r.text(c), true);
  };
  const auto stored = [&](std::string_view name, int c, std::string_view fallback) {
    key(name);
    if (r.is_null(c))
      out += fallback;
    else
      append_json_text_ascii(out, r.text(c));
  };
  out += "{\"id\":";
  text(0);
  key("role");
  text(1);
  key("content");
  text(2);
  key("created_at");
  text(3);
  stored("attachments", 4, "[]");
  stored("tool_calls", 5, "[]");
  stored("sources", 6, "[]");
  stored("usage", 7, "null");
  key("folded");
  out += !r.is_null(8) && r.integer(8) != 0 ? "true" : "false";
  if (!r.is_null(9)) key("reasoning"), text(9);
  if (!r.is_null(10)) key("reasoning_ms"), out += std::to_string(r.integer(10));
  static constexpr std::pair<const char*, int> kOptional[] = {{"skill_id", 11}, {"skill_name", 12}, {"model", 13}, {"endpoint_name", 14}};
  for (const auto& [name, c] : kOptional)
    if (!r.is_null(c)) key(name), text(c);
  out += '}';
}

// The conversation as JSON text, handed to `emit` in pieces of about `piece` bytes while its messages are
// read (one call with the whole text when `piece` is 0). `emit` may empty the piece; once it answers false
// nothing more is read or emitted. Answers whether the whole text was emitted.
bool conversation_text(Services& s, const json& row, size_t piece, const std::function<bool(std::string&)>& emit) {
  // A long conversation is megabytes of text: it is written straight out as text, without a document
  // tree of the whole answer to build and then serialise.
  // Written as ASCII throughout, as its messages are.
  std::string out = conversation_summary(row).dump(-1, ' ', true, json::error_handler_t::replace);
  out.pop_back();  // the closing brace: messages and summary follow
  out += ",\"summary\":";
  if (row["summary"].is_string()) {
    out += "{\"text\":";
    append_json_string(out, row["summary"].get_ref<const std::string&>(), true);
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"messages\":[";
  bool first = true;
  bool whole = s.db.each_while(message_columns(), {row["id"].get<std::string>()}, [&](const Db::Row& m) {
    if (!first) out += ',';
    first = false;
    append_message_record(out, m);
    return piece == 0 || out.size() < piece || emit(out);
  });
  if (!whole) return false;
  out += "]}";
  return emit(out);
}

}  // namespace

json conversation_summary(const json& row) {
  return {{"id", row["id"]},         {"title", row["title"]},           {"project_id", row["project_id"]},
          {"skill_id", row["skill_id"]}, {"model", row["model"]},       {"created_at", row["created_at"]},
          {"updated_at", row["updated_at"]}};
}

std::string conversation_full_text(Services& s, const json& row) {
  std::string text;
  conversation_text(s, row, 0, [&text](std::string& all) {
    text = std::move(all);
    return true;
  });
  return text;
}

// Another user's conversation gives the same 404 as a missing one, so the answer does not reveal
// that the id exists.
json require_conversation(Services& s, const User& u, const std::string& id) {
  auto row = s.db.one("SELECT * FROM conversations WHERE id = ? AND user_id = ?", {id, u.id});
  if (!row) throw HttpError(404, "Conversation not found");
  return *row;
}

json resolve_model(Services& s, const std::optional<std::string>& requested, bool strict, const RoleGrants* grants) {
  // The models are those the endpoints serve; a model only a disabled endpoint serves is still known, so
  // a chat asking for it hears that no endpoint is available rather than that there is no such model.
  auto granted = [&](const json& m) { return !grants || grants->model(m.value("id", std::string())); };
  auto find = [&](const std::string& id) -> std::optional<json> {
    auto m = upstream_model(s, id);
    if (!m) m = model_of_disabled_endpoint(s, id);
    if (m) (*m)["upstream"] = true;
    return m;
  };
  if (requested && !requested->empty()) {
    if (auto m = find(*requested)) {
      if (granted(*m)) return *m;
      if (strict) throw HttpError(403, "Your role does not grant the model " + *requested);
    } else if (strict) {
      throw HttpError::validation("model", "Value error, unknown model", *requested);
    }
  }
  if (std::string preferred = setting_text(s, "default_model"); !preferred.empty())
    if (auto m = find(preferred); m && granted(*m)) return *m;
  json all = upstream_model_records(s), records = json::array();
  for (const auto& r : all)
    if (granted(r)) records.push_back(r);
  for (auto& r : records)
    if (r["healthy"] == true) return r["upstream"] = true, r;
  if (!records.empty()) return records[0]["upstream"] = true, records[0];
  if (grants && !all.empty()) throw HttpError(403, "Your role does not grant any model");
  // No enabled endpoint serves a model (none is configured, or none has told its models yet): the chat
  // reports that no model is available.
  return {{"id", ""}, {"name", ""}, {"endpoint_name", ""}, {"healthy", false}, {"tool_mode", nullptr},
          {"context_window", 0}, {"upstream", true}};
}

// Adds up what a next request would carry: unfolded messages other than tool output, the summary
// standing in for the folded ones, the user's personal instructions, a fixed allowance and the
// global instructions.
json context_estimate(Services& s, const json& row, const User& u) {
  std::string id = row["id"];
  int tokens = 0;
  for (const auto& m : s.db.query("SELECT content FROM messages WHERE conversation_id = ? AND folded = 0 AND role <> 'tool'", {id}))
    tokens += estimate_tokens(m["content"]);
  if (row["summary"].is_string()) tokens += estimate_tokens(row["summary"]);
  if (auto c = s.db.one("SELECT preferences FROM customizations WHERE user_id = ?", {u.id}))
    tokens += estimate_tokens(parse_json_column((*c)["preferences"], json::object()).value("personal_instructions", ""));
  tokens += 350;  // system prompt and tool descriptions
  tokens += estimate_tokens(setting_text(s, "global_instructions"));
  // Not strict and without grants, so a conversation whose saved model has gone still gets an
  // estimate, against the model that replaces it.
  json model = resolve_model(s, row["model"].is_string() ? std::optional<std::string>(row["model"]) : std::nullopt, false);
  // The administrators' cap on the request size applies below the model's own window.
  int64_t window = model["context_window"].is_number() ? model["context_window"].get<int64_t>() : 0;
  int64_t cap = setting_number(s, "max_context_tokens");
  // A cap of 0 means no cap, and a window of 0 means unknown. A window of 32000 with a cap of 8000
  // gives 8000, an unknown window also gives 8000, and a window of 4000 stays 4000.
  if (cap > 0 && (window <= 0 || cap < window)) window = cap;
  return {{"estimated_tokens", tokens}, {"max_context_tokens", window}, {"model", model["id"]}};
}

// Gives 1 for a conversation without messages. The number is not reserved, so the insert that uses
// it belongs in the same transaction, as the chat route does it.
int64_t next_seq(Services& s, const std::string& conversation_id) {
  auto row = s.db.one("SELECT COALESCE(MAX(seq), 0) + 1 AS n FROM messages WHERE conversation_id = ?", {conversation_id});
  return (*row)["n"].get<int64_t>();
}

void register_conversation_routes(Router& r, Services& s) {
  r.get("/api/v1/conversations", Access::SignedIn, [&s](Ctx& c) {
    // Asked for after every answer and every few seconds by each client: read from the index alone (it holds
    // the listed columns in the listed order) and written as text, so the database is held only for the
    // rows themselves.
    std::string out = "{\"items\":[";
    s.db.each("SELECT id, title, project_id, updated_at FROM conversations WHERE user_id = ? "
              "ORDER BY updated_at DESC, id",
              {c.me().id}, [&out](const Db::Row& row) {
                if (out.back() != '[') out += ',';
                out += "{\"id\":";
                append_json_string(out, row.text(0));
                out += ",\"title\":";
                append_json_string(out, row.text(1));
                out += ",\"project_id\":";
                if (row.is_null(2)) out += "null";
                else append_json_string(out, row.text(2));
                out += ",\"updated_at\":";
                append_json_string(out, row.text(3));
                out += '}';
              });
    out += "]}";
    c.send_json_text(std::move(out));
  });

  r.post("/api/v1/conversations", Access::SignedIn, [&s](Ctx& c) {
    BodyFields body(c.json_body());
    auto project = body.optional_text("project_id", kId);
    auto skill = body.optional_text("skill_id", kOptionalId);
    auto model = body.optional_text("model", kOptionalId);
    auto title = body.optional_text("title", kTitle);
    if (project) require_project(s, c.me(), *project);
    if (skill && (skill->empty() || *skill == "auto")) skill.reset();
    // A skill outside the role's allow-list is as unknown to this user as a missing one.
    if (skill && !skill_allowed(s, c.me().role_id, *skill))
      throw HttpError::validation("skill_id", "Value error, unknown skill", *skill);
    if (model && !model->empty()) {
      RoleGrants grants = role_grants(s, c.me().role_id);
      resolve_model(s, model, true, &grants);
    }
    std::string id = new_id("c");
    std::string now = s.now_iso();
    s.db.exec("INSERT INTO conversations (id, user_id, title, project_id, skill_id, model, created_at, updated_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              {id, c.me().id, title.value_or(""), project, skill, model, now, now});
    c.send_json_text(conversation_full_text(s, require_conversation(s, c.me(), id)), 201);
  });

  r.get("/api/v1/conversations/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    // Refusals come before the answer starts, so they are whole JSON errors with their own status.
    json row = require_conversation(s, c.me(), c.params[0]);
    // The rows are read from one snapshot on a thread of their own while the text already read travels:
    // a long thread's first bytes leave at once and its reading and sending overlap, and the database is
    // held only as long as reading takes, never for as long as a slow client takes the bytes. A client
    // gone midway stops the reading; a failure after the first byte cuts the answer short (no final
    // chunk), which the client sees as a broken transfer, never as a shorter conversation.
    c.content_type = kStreamedJsonType;
    c.stream = [&s, row = std::move(row)](StreamWriter& w) {
      auto pieces = std::make_shared<PieceQueue>();
      std::thread reader([&s, &row, pieces] {
        bool whole = false;
        try {
          whole = conversation_text(s, row, kStreamPiece, [&pieces](std::string& piece) {
            bool wanted = pieces->put(std::move(piece));
            piece.clear();
            return wanted;
          });
        } catch (const std::exception& e) {
          std::fprintf(stderr, "error GET conversation: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "error GET conversation: unknown failure\n");
        }
        pieces->finish(whole);
      });
      bool sent = true;
      while (auto piece = pieces->take())
        if (sent && !w.write(*piece)) {
          sent = false;
          pieces->cancel();
        }
      reader.join();
      if (!sent || !pieces->whole()) w.abort();
    };
  });

  r.patch("/api/v1/conversations/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    require_conversation(s, c.me(), c.params[0]);
    BodyFields body(c.json_body());
    if (body.has("title")) {
      std::string title = body.text("title", kTitle);
      s.db.exec("UPDATE conversations SET title = ? WHERE id = ?", {title, c.params[0]});
    }
    if (body.has("project_id")) {
      auto project = body.optional_text("project_id", kId);
      if (project) require_project(s, c.me(), *project);
      s.db.exec("UPDATE conversations SET project_id = ? WHERE id = ?", {project, c.params[0]});
    }
    c.send(conversation_summary(require_conversation(s, c.me(), c.params[0])));
  });

  r.del("/api/v1/conversations/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    require_conversation(s, c.me(), c.params[0]);
    s.db.transaction([&] {
      s.db.exec("DELETE FROM stored_files WHERE conversation_id = ? AND source IN ('files', 'attachments')", {c.params[0]});
      s.db.exec("DELETE FROM artifacts WHERE conversation_id = ?", {c.params[0]});
      s.db.exec("DELETE FROM conversations WHERE id = ?", {c.params[0]});
    });
    c.no_content();
  });

  r.get("/api/v1/conversations/([^/]+)/context", Access::SignedIn, [&s](Ctx& c) {
    c.send(context_estimate(s, require_conversation(s, c.me(), c.params[0]), c.me()));
  });

  // Folds every message but the latest exchange into a summary.
  r.post("/api/v1/conversations/([^/]+)/compact", Access::SignedIn, [&s](Ctx& c) {
    json conv = require_conversation(s, c.me(), c.params[0]);
    int before = context_estimate(s, conv, c.me())["estimated_tokens"];
    auto rows = s.db.query("SELECT id, seq, role, content FROM messages WHERE conversation_id = ? AND folded = 0 ORDER BY seq",
                           {c.params[0]});
    // Keep the last user message and everything after it.
    int64_t keep_from = INT64_MAX;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      if ((*it)["role"] == "user") { keep_from = (*it)["seq"]; break; }
    std::string summary = conv["summary"].is_string() ? conv["summary"].get<std::string>() + "\n" : "";
    int folded = 0;
    for (const auto& m : rows) {
      if (m["seq"].get<int64_t>() >= keep_from) break;
      if (m["role"] != "tool") {
        std::string who = m["role"] == "user" ? "The user asked: " : "The assistant answered: ";
        summary += "- " + who + title_from_message(m["content"]) + "\n";
      }
      ++folded;
    }
    // Only the latest exchange is there: say so rather than report a compaction of nothing.
    if (folded == 0) throw HttpError(409, "Nothing to compact: only the latest exchange is in the conversation");
    {
      s.db.transaction([&] {
        s.db.exec("UPDATE messages SET folded = 1 WHERE conversation_id = ? AND seq < ?", {c.params[0], keep_from});
        s.db.exec("UPDATE conversations SET summary = ? WHERE id = ?", {summary, c.params[0]});
      });
    }
    int after = context_estimate(s, require_conversation(s, c.me(), c.params[0]), c.me())["estimated_tokens"];
    c.send({{"folded_messages", folded}, {"before_tokens", before}, {"after_tokens", after}});
  });
}

}  // namespace vesk
