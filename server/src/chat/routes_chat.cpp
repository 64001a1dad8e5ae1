#include <memory>

#include "audit/audit_log.h"
#include "admin/settings_store.h"
#include "auth/grants.h"
#include "chat/card_mask.h"
#include "catalog/skill_access.h"
#include "chat/chat_service.h"
#include "chat/conversations.h"
#include "chat/demo_model.h"
#include "core/crypto.h"
#include "core/records.h"
#include "http/fields.h"
#include "http/routes.h"
#include "core/services.h"
#include "http/sse.h"

namespace vesk {
namespace {

// What a client refused at the stream cap is told to wait: the demo's answers take a few seconds.
constexpr int kBusyRetryAfterSeconds = 5;

// Attachment references for ids the user uploaded; 422 for an unknown id.
json attachment_refs(Services& s, const User& u, const std::vector<std::string>& ids) {
  json refs = json::array();
  for (const auto& id : ids) {
    // The source and owner conditions make another user's file, or a file that is not an
    // attachment, look the same as an id that does not exist.
    auto row = s.db.one("SELECT id, filename FROM stored_files WHERE id = ? AND source = 'attachments' AND owner_id = ?",
                        {id, u.id});
    if (!row) throw HttpError::validation("attachment_ids", "Value error, unknown attachment", id);
    refs.push_back({{"id", (*row)["id"]}, {"filename", (*row)["filename"]}});
  }
  return refs;
}

// Removes messages from `seq` on; files and pages they produced stay in the chat data, unlinked.
void drop_from(Services& s, const std::string& conv, int64_t seq) {
  // Unlinking has to come before the DELETE, because the subquery finds the files through the
  // message rows.
  s.db.exec("UPDATE stored_files SET message_id = NULL WHERE message_id IN "
            "(SELECT id FROM messages WHERE conversation_id = ? AND seq >= ?)", {conv, seq});
  s.db.exec("UPDATE artifacts SET message_id = NULL WHERE message_id IN "
            "(SELECT id FROM messages WHERE conversation_id = ? AND seq >= ?)", {conv, seq});
  s.db.exec("DELETE FROM messages WHERE conversation_id = ? AND seq >= ?", {conv, seq});
}

void insert_user_message(Services& s, const std::string& conv, const std::string& content, const json& refs) {
  std::string id = new_id("m");
  // next_seq runs after drop_from, so an edited question takes over the freed place: with messages
  // 1 to 4 and an edit of 3, rows 3 and 4 go and the new row gets 3.
  s.db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at, attachments) VALUES (?, ?, ?, 'user', ?, ?, ?)",
            {id, conv, next_seq(s, conv), content, s.now_iso(), refs.dump()});
  for (const auto& r : refs)
    s.db.exec("UPDATE stored_files SET conversation_id = ?, message_id = ? WHERE id = ?", {conv, id, r["id"].get<std::string>()});
}

std::string trimmed(const std::string& v) {
  auto a = v.find_first_not_of(" \t\r\n");
  // Text made only of whitespace ends here; past this line both searches are sure to find a
  // character.
  if (a == std::string::npos) return "";
  return v.substr(a, v.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

void register_chat_routes(Router& r, Services& s) {
  r.post("/api/v1/chat", Access::SignedIn, [&s](Ctx& c) {
    BodyFields body(c.json_body());
    std::string conv_id = body.text("conversation_id", {.max_length = 200});
    bool regenerate = body.flag("regenerate", false);
    auto edit_id = body.optional_text("edit_message_id", {.allow_blank = true, .max_length = 200});
    auto skill = body.optional_text("skill_id", {.allow_blank = true, .max_length = 200});
    auto model_req = body.optional_text("model", {.allow_blank = true, .max_length = 200});
    // Read before anything changes, so a refused field never leaves half a request behind.
    std::optional<std::string> content;
    std::vector<std::string> attachment_ids;
    if (!regenerate) {
      content = trimmed(body.text("content"));
      // Card numbers never reach storage or the model when the organisation masks them.
      if (setting(s, "pii_mask_cards") == true) content = mask_cards(*content);
      attachment_ids = body.text_list("attachment_ids", 50);
    }
    ChatJob job;
    job.user_id = c.me().id;
    job.username = c.me().username;
    job.role_id = c.me().role_id;
    job.conversation_id = conv_id;
    job.origin_base = c.origin_base;
    job.delay_ms = s.cfg.stream_delay_ms;
    job.started_ms = c.received_ms;
    std::shared_ptr<void> slot;

    // The checks, the stream slot and the stored prompt in one transaction: one wait for the database per
    // request instead of one per statement, which under load is what the first byte waits for. A prompt is
    // kept only together with its audit entry.
    s.db.transaction([&] {
      json conv = require_conversation(s, c.me(), conv_id);
      if (skill && skill->empty()) skill.reset();
      if (!skill && conv["skill_id"].is_string()) skill = conv["skill_id"].get<std::string>();
      // A skill outside the role's allow-list is as unknown to this user as a missing one.
      if (skill && *skill != "auto" && !skill_allowed(s, c.me().role_id, *skill))
        throw HttpError::validation("skill_id", "Value error, unknown skill", *skill);
      bool asked = model_req && !model_req->empty();
      if (!asked && conv["model"].is_string()) model_req = conv["model"].get<std::string>();
      // With no model chosen, the skill's own default comes before the workspace's (when the role grants it).
      if (!asked && (!model_req || model_req->empty()) && skill && *skill != "auto")
        if (auto sk = s.db.one("SELECT default_model FROM skills WHERE id = ?", {*skill}); sk && (*sk)["default_model"].is_string())
          model_req = (*sk)["default_model"].get<std::string>();
      RoleGrants grants = role_grants(s, c.me().role_id);
      job.model = resolve_model(s, model_req, asked, &grants);
      job.skill_id = skill;

      // Taken before anything is stored, and given back when the answer is done with (also when it never
      // started streaming).
      if (s.active_streams.fetch_add(1) >= s.max_streams()) {
        --s.active_streams;
        HttpError busy(503, "The server is writing too many answers at once; try again in a moment.");
        busy.retry_after_s = kBusyRetryAfterSeconds;
        throw busy;
      }
      slot = std::shared_ptr<void>(nullptr, [&s](void*) { --s.active_streams; });

      if (regenerate) {
        auto last = s.db.one("SELECT seq, content, attachments FROM messages WHERE conversation_id = ? AND role = 'user' "
                             "ORDER BY seq DESC LIMIT 1", {conv_id});
        if (!last) throw HttpError(409, "There is no question to answer again");
        drop_from(s, conv_id, (*last)["seq"].get<int64_t>() + 1);
        job.question = (*last)["content"];
        job.attachments = parse_json_column((*last)["attachments"]);
      } else {
        json refs = attachment_refs(s, c.me(), attachment_ids);
        if (edit_id) {
          auto edited = s.db.one("SELECT seq FROM messages WHERE id = ? AND conversation_id = ? AND role = 'user'", {*edit_id, conv_id});
          if (!edited) throw HttpError(404, "The message to edit was not found");
          drop_from(s, conv_id, (*edited)["seq"]);
        }
        insert_user_message(s, conv_id, *content, refs);
        s.db.exec("UPDATE conversations SET updated_at = ?, title = CASE WHEN title = '' THEN ? ELSE title END WHERE id = ?",
                  {s.now_iso(), title_from_message(*content), conv_id});
        job.question = *content;
        job.attachments = refs;
      }
      audit::record(s, c.me(), "chat_request", regenerate ? "Asked for a new answer" : "Sent a prompt",
                    {{"conversation_id", conv_id}, {"model", job.model.value("id", "")},
                     {"prompt", job.question.substr(0, 2000)}, {"attachments", job.attachments.size()}});
    });
    c.content_type = "text/event-stream";
    auto fault = c.stream_fault;
    c.stream = [&s, job, fault, slot](StreamWriter& w) {
      SseEmitter out(w, fault);
      produce_answer(s, job, &out);
    };
  });
}

}  // namespace vesk
