/*
 * Lets signed-in users read and change their own customization and text shortcuts. Changes are
 * validated through BodyFields before anything is written, and the answer is read back from the
 * database rather than echoed from the request. Customization is stored as two JSON columns that
 * are laid over built-in defaults when read, while shortcuts are rows of their own. Queries that
 * look up a user's data are tied to the id of the signed-in user, so another user's shortcut is
 * answered like one that does not exist.
 */
#include <regex>
#include <set>

#include "core/crypto.h"
#include "core/records.h"
#include "http/fields.h"
#include "http/routes.h"
#include "core/services.h"

namespace vesk {
namespace {

// These members must match the list in validate_preferences: one missing there could be read but
// not changed, and one missing here would be absent from answers until the user sets it.
const json kDefaultPreferences = {{"ui_language", "en"},   {"response_language", "auto"},
                                  {"chat_font", "inter"},   {"reduce_motion", false},
                                  {"personal_instructions", ""}, {"notify_on_completion", false}};
const json kDefaultProfile = {{"full_name", ""}, {"call_name", ""}, {"work_description", ""}};
// Compared after normalise_command, so entries must be lowercase and carry no leading slash.
const std::set<std::string> kReservedCommands = {"summarize", "compact", "simplify", "translate", "table"};

// Checks every member of a preferences change; unknown members are refused.
void validate_preferences(const BodyFields& changes) {
  changes.only({"ui_language", "response_language", "chat_font", "reduce_motion", "personal_instructions",
                "notify_on_completion"});
  // Each check is guarded by has(), because a change may name just some members; those left out
  // keep their stored value.
  if (changes.has("ui_language")) changes.choice("ui_language", {"en", "ru", "hy"});
  if (changes.has("response_language")) changes.choice("response_language", {"auto", "en", "ru", "hy"});
  if (changes.has("chat_font")) changes.choice("chat_font", {"inter", "system", "serif"});
  for (const char* key : {"reduce_motion", "notify_on_completion"})
    if (changes.has(key) && !changes.raw(key).is_boolean()) changes.refuse(key, "Input should be a valid boolean", changes.raw(key));
  if (changes.has("personal_instructions"))
    changes.text("personal_instructions", {.allow_blank = true, .max_length = 8000});
}

void validate_profile(const BodyFields& changes) {
  changes.only({"full_name", "call_name", "work_description"});
  for (const char* key : {"full_name", "call_name"})
    if (changes.has(key)) changes.text(key, {.allow_blank = true, .max_length = 200});
  // The empty string is a valid choice, which lets a user clear an earlier answer and matches the
  // default profile.
  if (changes.has("work_description"))
    changes.choice("work_description", {"", "engineering", "analysis", "legal", "compliance", "operations", "other"});
}

// Stored members override the defaults one by one, so a user without a row gets pure defaults, and
// a member added to the defaults later shows up for users whose saved JSON lacks it.
json load_customization(Services& s, const std::string& user_id) {
  json prefs = kDefaultPreferences, profile = kDefaultProfile;
  if (auto row = s.db.one("SELECT preferences, profile FROM customizations WHERE user_id = ?", {user_id})) {
    prefs.update(parse_json_column((*row)["preferences"], json::object()));
    profile.update(parse_json_column((*row)["profile"], json::object()));
  }
  return {{"preferences", prefs}, {"profile", profile}};
}

// Brings a typed command to the form that is stored and compared: "  /Sum-Up " becomes "sum-up".
// Blank input or slashes alone give "". Spaces are not trimmed again after the slashes go, so "/
// sum" becomes " sum", which the pattern in checked_shortcut refuses.
std::string normalise_command(std::string cmd) {
  cmd.erase(0, cmd.find_first_not_of(" \t\r\n"));
  // For an empty string the search returns npos, and npos + 1 wraps to 0, so the erase is
  // harmless.
  cmd.erase(cmd.find_last_not_of(" \t\r\n") + 1);
  cmd.erase(0, cmd.find_first_not_of('/'));
  for (char& ch : cmd) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return cmd;
}

json shortcut_record(const json& row) {
  return {{"id", row["id"]}, {"command", row["command"]}, {"text", row["text"]}, {"mode", row["mode"]},
          {"created_at", row["created_at"]}};
}

// Validates a create or update; `self` is the id being edited.
json checked_shortcut(Services& s, const User& u, const json& body, const std::string& self) {
  BodyFields f(body);
  if (!f.raw("command").is_string())
    f.refuse("command", "Value error, Enter a command name.", f.raw("command"));
  std::string cmd = normalise_command(f.raw("command").get<std::string>());
  static const std::regex allowed("^[a-z0-9-]+$");
  if (cmd.empty()) throw HttpError::validation("command", "Value error, Enter a command name.", cmd);
  // Length is tested first, so the regex never runs on more than 40 characters.
  if (cmd.size() > 40 || !std::regex_match(cmd, allowed))
    throw HttpError::validation("command", "Value error, Use lowercase letters, digits and hyphens only.", cmd);
  if (kReservedCommands.count(cmd))
    throw HttpError::validation("command", "Value error, This name belongs to a built-in command.", cmd);
  // Excluding `self` lets an edit keep its own name without clashing with itself; a create passes
  // "", having no id yet.
  if (s.db.one("SELECT id FROM shortcuts WHERE user_id = ? AND command = ? AND id <> ?", {u.id, cmd, self}))
    throw HttpError::validation("command", "Value error, You already have a shortcut with this name.", cmd);
  const json& text = f.raw("text");
  if (!text.is_string() || text.get<std::string>().find_first_not_of(" \t\r\n") == std::string::npos)
    f.refuse("text", "Value error, Enter the text this shortcut stands for.", text);
  f.text("text", {.max_length = 8000});
  std::string mode = f.choice("mode", {"insert", "send"}, "insert");
  // The command goes back normalised, but the text exactly as sent, with its leading and trailing
  // spaces.
  return {{"command", cmd}, {"text", text}, {"mode", mode}};
}

}  // namespace

void register_me_routes(Router& r, Services& s) {
  r.get("/api/v1/me/customization", Access::SignedIn, [&s](Ctx& c) { c.send(load_customization(s, c.me().id)); });

  r.patch("/api/v1/me/customization", Access::SignedIn, [&s](Ctx& c) {
    json body = c.json_body();
    BodyFields fields(body);
    fields.only({"preferences", "profile"});
    if (fields.has("preferences")) validate_preferences(fields.object("preferences"));
    if (fields.has("profile")) validate_profile(fields.object("profile"));
    // Reading, merging and writing form one transaction, so the merge builds on the row it
    // replaces. The merged objects are saved whole, defaults included: after a user's first
    // change, a new default value for an existing member no longer reaches that user.
    s.db.transaction([&] {
      json current = load_customization(s, c.me().id);
      if (body.contains("preferences")) current["preferences"].update(body["preferences"]);
      if (body.contains("profile")) current["profile"].update(body["profile"]);
      // The upsert relies on user_id being unique in customizations; a first change inserts the
      // row and later ones overwrite it.
      s.db.exec("INSERT INTO customizations (user_id, preferences, profile) VALUES (?, ?, ?) "
                "ON CONFLICT(user_id) DO UPDATE SET preferences = excluded.preferences, profile = excluded.profile",
                {c.me().id, current["preferences"].dump(), current["profile"].dump()});
    });
    c.send(load_customization(s, c.me().id));
  });

  r.get("/api/v1/me/shortcuts", Access::SignedIn, [&s](Ctx& c) {
    json items = json::array();
    for (const auto& row : s.db.query("SELECT * FROM shortcuts WHERE user_id = ? ORDER BY command", {c.me().id}))
      items.push_back(shortcut_record(row));
    c.send({{"items", items}});
  });

  r.post("/api/v1/me/shortcuts", Access::SignedIn, [&s](Ctx& c) {
    json v = checked_shortcut(s, c.me(), c.json_body(), "");
    std::string id = new_id("sc");
    s.db.exec("INSERT INTO shortcuts (id, user_id, command, text, mode, created_at) VALUES (?, ?, ?, ?, ?, ?)",
              {id, c.me().id, v["command"].get<std::string>(), v["text"].get<std::string>(),
               v["mode"].get<std::string>(), s.now_iso()});
    c.send(shortcut_record(*s.db.one("SELECT * FROM shortcuts WHERE id = ?", {id})), 201);
  });

  r.patch("/api/v1/me/shortcuts/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    auto existing = s.db.one("SELECT * FROM shortcuts WHERE id = ? AND user_id = ?", {c.params[0], c.me().id});
    if (!existing) throw HttpError(404, "Shortcut not found");
    json body = c.json_body();
    json merged = shortcut_record(*existing);
    // The change is laid over the stored shortcut and the result validated as a whole, so {"mode":
    // "send"} alone passes with the old command and text. An id or created_at in the body has no
    // effect, since the UPDATE takes just the three checked values.
    merged.update(body);
    json v = checked_shortcut(s, c.me(), merged, c.params[0]);
    s.db.exec("UPDATE shortcuts SET command = ?, text = ?, mode = ? WHERE id = ?",
              {v["command"].get<std::string>(), v["text"].get<std::string>(), v["mode"].get<std::string>(), c.params[0]});
    c.send(shortcut_record(*s.db.one("SELECT * FROM shortcuts WHERE id = ?", {c.params[0]})));
  });

  r.del("/api/v1/me/shortcuts/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    // The owner is part of the WHERE clause, so zero deleted rows means either an unknown id or
    // someone else's shortcut, and both get the same 404.
    if (s.db.exec("DELETE FROM shortcuts WHERE id = ? AND user_id = ?", {c.params[0], c.me().id}) == 0)
      throw HttpError(404, "Shortcut not found");
    c.no_content();
  });
}

}  // namespace vesk
