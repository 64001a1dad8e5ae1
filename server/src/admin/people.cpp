/*
 * Manages accounts, roles and departments for the administration console, including legal holds,
 * erasure and the export of a person's data. Each change follows one path: check that the target
 * exists, check the body, refuse clashes with 409, then write the rows and the audit entry in one
 * transaction, so neither is kept without the other. Changes that could cost someone administrator
 * rights run inside keeping_administrators, which judges the state after the change. Answers are
 * built from rows read back from the database, through user_json, role_json and department_json.
 */
#include "admin/people.h"

#include <algorithm>
#include <regex>

#include "admin/settings_store.h"
#include "audit/audit.h"
#include "auth/grants.h"
#include "core/crypto.h"
#include "core/records.h"
#include "core/services.h"
#include "files/office.h"
#include "http/fields.h"
#include "core/file_bytes.h"

namespace vesk {
namespace {

constexpr size_t kMinAdminSetPassword = 8;
constexpr TextRule kName{.max_length = 200};
constexpr TextRule kIdRule{.max_length = 200};

std::string trimmed(const std::string& v) {
  auto a = v.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return v.substr(a, v.find_last_not_of(" \t\r\n") - a + 1);
}

// The inner join suits roles, since each account carries one; the left join keeps accounts without
// a department in the result. The text ends in a space because callers append WHERE or ORDER BY
// directly.
const char* kUserColumns =
    "SELECT u.*, r.name AS role_name, r.is_admin AS role_is_admin, d.name AS department_name "
    "FROM users u JOIN roles r ON r.id = u.role_id LEFT JOIN departments d ON d.id = u.department_id ";

// Expects a row of kUserColumns, with the joined names in it. The row also carries password_hash
// through u.*, so fields are picked one by one here and the row itself must not be returned.
json user_json(const json& row) {
  json dept = row["department_id"].is_string() ? json{{"id", row["department_id"]}, {"name", row["department_name"]}}
                                               : json(nullptr);
  return {{"id", row["id"]},
          {"username", row["username"]},
          {"display_name", row["display_name"]},
          {"email", row["email"]},
          {"role", {{"id", row["role_id"]}, {"name", row["role_name"]}, {"is_admin", row["role_is_admin"] != 0}}},
          {"department", dept},
          {"is_active", row["is_active"] != 0},
          {"legal_hold", row["legal_hold"] != 0},
          {"must_change_password", row["must_change_password"] != 0},
          {"last_login_at", row["last_login_at"]},
          {"created_at", row["created_at"]}};
}

json user_by_id(Services& s, const std::string& id) {
  auto row = s.db.one(std::string(kUserColumns) + "WHERE u.id = ?", {id});
  if (!row) throw HttpError(404, "User not found");
  return user_json(*row);
}

void require_user(Services& s, const std::string& id) {
  if (!s.db.one("SELECT id FROM users WHERE id = ?", {id})) throw HttpError(404, "User not found");
}

// Runs a change and keeps it only when an active administrator remains and the acting administrator
// still is one: a console that locks out its last (or its own) administrator cannot be undone from it.
template <typename Fn>
void keeping_administrators(Services& s, const User& actor, Fn&& change) {
  // The change runs first and the checks count afterwards, inside the same transaction. That way
  // one pair of checks covers a deactivated account, a changed role, a deleted user and a role
  // that loses is_admin, and throwing discards the change.
  s.db.transaction([&] {
    change();
    auto n = s.db.one("SELECT COUNT(*) AS n FROM users u JOIN roles r ON r.id = u.role_id WHERE u.is_active = 1 AND r.is_admin = 1");
    if ((*n)["n"].get<int64_t>() == 0)
      throw HttpError(409, "This would leave no active administrator; make someone else an administrator first");
    // Looks the actor up again rather than trusting the User passed in, which describes the state
    // before the change. If the actor deleted or demoted their own account, no row comes back. The
    // count above runs first so that the last administrator gets the more telling message.
    auto me = s.db.one("SELECT 1 AS x FROM users u JOIN roles r ON r.id = u.role_id WHERE u.id = ? AND u.is_active = 1 AND r.is_admin = 1",
                       {actor.id});
    if (!me) throw HttpError(409, "You cannot take away your own administrator access; ask another administrator");
  });
}

void require_role(Services& s, const std::string& field, const std::string& id) {
  if (!s.db.one("SELECT id FROM roles WHERE id = ?", {id})) throw HttpError::validation(field, "Value error, unknown role", id);
}

void require_department(Services& s, const std::string& field, const std::optional<std::string>& id) {
  // No id means no department and passes; only a given id has to exist.
  if (id && !s.db.one("SELECT id FROM departments WHERE id = ?", {*id}))
    throw HttpError::validation(field, "Value error, unknown department", *id);
}

std::string checked_username(const BodyFields& body) {
  std::string username = trimmed(body.text("username", {.max_length = 100}));
  static const std::regex allowed(R"([A-Za-z0-9._@-]+)");
  // regex_match needs the whole name to fit, so "ann.lee@x" passes and "ann lee" does not. An
  // empty name fails too, as the pattern asks for at least one character.
  if (!std::regex_match(username, allowed))
    body.refuse("username", "Value error, use letters, digits and . _ @ - only", username);
  return username;
}

void refuse_taken_username(Services& s, const std::string& username, const std::string& except_id = "") {
  // An update passes the account's own id as except_id, so sending an unchanged username is no
  // clash. On creation it stays empty, which matches no stored id.
  if (auto row = s.db.one("SELECT id FROM users WHERE username = ?", {username}); row && (*row)["id"] != except_id)
    throw HttpError(409, "The username " + username + " is taken");
}

std::string checked_password(const BodyFields& body, const std::string& field) {
  // Not trimmed, unlike names: blanks are part of a password, and removing them would make the
  // stored hash differ from what the person types.
  std::string password = body.text(field, {.allow_blank = true, .max_length = 1024});
  // The refusal carries nullptr where the other checks pass the offending value, which keeps the
  // password out of the answer.
  if (password.size() < kMinAdminSetPassword)
    body.refuse(field, "Value error, the password must be at least 8 characters", nullptr);
  return password;
}

// The department id of a body: null or the empty text mean none.
std::optional<std::string> department_field(Services& s, const BodyFields& body) {
  auto dept = body.optional_text("department_id", {.allow_blank = true, .max_length = 200});
  // The empty text is turned into no value before the lookup; otherwise require_department would
  // search for a department with an empty id and refuse the form.
  if (dept && dept->empty()) dept.reset();
  require_department(s, "department_id", dept);
  return dept;
}

// Only the server's own date form, so a window cannot be smuggled into anything else.
std::optional<std::string> checked_day(const std::optional<std::string>& v, const char* field) {
  // Absent and empty both mean that this side of the window is open.
  if (!v || v->empty()) return std::nullopt;
  static const std::regex day(R"(\d{4}-\d{2}-\d{2})");
  if (!std::regex_match(*v, day)) throw HttpError::validation(field, "Value error, expected a date as YYYY-MM-DD", *v);
  return v;
}

std::vector<std::string> checked_ids(const BodyFields& body, const std::string& field, const std::vector<std::string>& known,
                                     bool must_exist) {
  // Keeps the order given and drops repeats, so ["a", "b", "a"] becomes ["a", "b"]. With
  // must_exist false, `known` is not looked at and may be empty.
  std::vector<std::string> ids = body.text_list(field, 500), out;
  for (const auto& id : ids) {
    if (must_exist && std::find(known.begin(), known.end(), id) == known.end())
      body.refuse(field, "Value error, unknown value " + id, id);
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

std::vector<std::string> column_values(Services& s, const std::string& sql) {
  // The query has to return its value under the column name id.
  std::vector<std::string> out;
  for (const auto& row : s.db.query(sql)) out.push_back(row["id"]);
  return out;
}

json role_json(const json& row) {
  return {{"id", row["id"]},
          {"name", row["name"]},
          {"is_admin", row["is_admin"] != 0},
          {"model_ids", parse_json_column(row["model_ids"])},
          {"kb_ids", parse_json_column(row["kb_ids"])},
          {"tool_names", parse_json_column(row["tool_names"])},
          {"skill_ids", parse_json_column(row["skill_ids"])}};
}

// A role body, checked whole: the name, and grants that name existing knowledge bases, tools and
// skills. Model ids are kept as given: a model may be granted before its endpoint serves it again.
json role_fields(Services& s, const json& raw) {
  // Builds a complete role, not a patch. update_role writes every one of these columns, so
  // is_admin left out of the body falls back to false there as well.
  BodyFields body(raw);
  std::string name = trimmed(body.text("name", kName));
  json out = {{"name", name},
              {"is_admin", body.flag("is_admin", false)},
              {"model_ids", checked_ids(body, "model_ids", {}, false)},
              {"kb_ids", checked_ids(body, "kb_ids", column_values(s, "SELECT id FROM kbs"), true)},
              {"tool_names", checked_ids(body, "tool_names", grantable_tools(), true)},
              {"skill_ids", checked_ids(body, "skill_ids", column_values(s, "SELECT id FROM skills"), true)}};
  return out;
}

void refuse_taken_name(Services& s, const char* table, const std::string& name, const std::string& except_id,
                       const std::string& what) {
  // The table name is joined into the SQL text, so it must be a constant from the code, never
  // request data. NOCASE makes "Sales" and "sales" the same name; except_id still lets a role or
  // department change the case of its own name.
  if (auto row = s.db.one(std::string("SELECT id FROM ") + table + " WHERE name = ? COLLATE NOCASE", {name});
      row && (*row)["id"] != except_id)
    throw HttpError(409, "A " + what + " named " + name + " already exists");
}

json department_json(const json& row) {
  return {{"id", row["id"]},
          {"name", row["name"]},
          {"instructions", row["instructions"]},
          {"users_count", row.contains("users_count") ? row["users_count"] : json(0)}};
}

// The account an entry is about goes into its details, never its summary: erasure can replace the
// details of an entry (they are covered by a digest), while the summary is hashed as written.
json about_account(const std::string& id, const std::string& username, json more = json::object()) {
  // Set after `more` is taken over, so the id and username win over entries of the same name in
  // it.
  more["user_id"] = id;
  more["username"] = username;
  return more;
}

const char* kDepartmentColumns =
    "SELECT d.*, (SELECT COUNT(*) FROM users u WHERE u.department_id = d.id) AS users_count FROM departments d ";

}  // namespace

// ---- Users

json list_users(Services& s, const Ctx& c) {
  // Column names cannot be bound as parameters, so the request only picks a key of this map and
  // the SQL text comes from the code. The order direction is held to two words for the same
  // reason.
  static const std::map<std::string, std::string> sorts = {
      {"username", "u.username COLLATE NOCASE"}, {"display_name", "u.display_name COLLATE NOCASE"},
      {"department", "d.name COLLATE NOCASE"},   {"role", "r.name COLLATE NOCASE"},
      {"last_login_at", "u.last_login_at"}};
  std::string sort = c.q("sort").value_or("username");
  if (!sorts.count(sort)) throw HttpError::validation("sort", "Value error, not a sortable column", sort);
  std::string order = c.q("order").value_or("asc");
  if (order != "asc" && order != "desc") throw HttpError::validation("order", "Value error, asc or desc", order);
  auto number = [&](const char* name, int64_t fallback, int64_t max) {
    auto v = c.q(name);
    // An absent or empty parameter takes the fallback. Values out of range are refused, not
    // clamped: limit=201 is an error.
    if (!v || v->empty()) return fallback;
    try {
      size_t used = 0;
      int64_t n = std::stoll(*v, &used);
      // `used` catches trailing text: "12x" parses as 12 but uses 2 of 3 characters and is
      // refused. Text without a number, or one too large for the type, makes stoll throw; the
      // catch is empty so that both cases reach the same error below.
      if (used == v->size() && n >= 0 && n <= max) return n;
    } catch (const std::exception&) {
    }
    throw HttpError::validation(name, "Value error, a whole number from 0 to " + std::to_string(max), *v);
  };
  // A limit of 0 passes the range check and is raised to 1, so a page asks for at least one row.
  int64_t limit = std::max<int64_t>(1, number("limit", 10, 200));
  int64_t offset = number("offset", 0, 1000000000);
  std::string where;
  std::vector<SqlValue> params;
  if (std::string q = trimmed(c.q("q").value_or("")); !q.empty()) {
    std::string like = "%";
    for (char ch : q) {
      // The wildcards of LIKE and the escape character itself are escaped, so a search for "a_b"
      // becomes "%a\_b%" and finds that text and not "axb".
      if (ch == '%' || ch == '_' || ch == '\\') like += '\\';
      like += ch;
    }
    like += "%";
    where = "WHERE (u.username LIKE ? ESCAPE '\\' OR u.display_name LIKE ? ESCAPE '\\' OR u.id LIKE ? ESCAPE '\\') ";
    // One value for each of the three placeholders in the condition.
    params = {like, like, like};
  }
  // Counts before the paging values are added to params, since this statement has no placeholders
  // for them. It needs no joins because the condition names columns of u alone.
  auto total = s.db.one("SELECT COUNT(*) AS n FROM users u " + where, params);
  // Nulls (no department, never signed in) sort last whatever the direction.
  std::string by = sorts.at(sort);
  // The null test takes the column without its collation: "d.name COLLATE NOCASE" with desc gives
  // "ORDER BY (d.name IS NULL), d.name COLLATE NOCASE desc, u.id desc". A column without a
  // collation has no space, and substr then keeps it whole. The id at the end settles ties, so
  // that rows do not jump between pages.
  std::string order_by = "ORDER BY (" + by.substr(0, by.find(' ')) + " IS NULL), " + by + " " + order + ", u.id " + order;
  params.push_back(limit);
  params.push_back(offset);
  json items = json::array();
  for (const auto& row : s.db.query(std::string(kUserColumns) + where + order_by + " LIMIT ? OFFSET ?", params))
    items.push_back(user_json(row));
  return {{"items", items}, {"total", (*total)["n"]}};
}

json create_user(Services& s, const User& actor, const json& raw) {
  BodyFields body(raw);
  std::string username = checked_username(body);
  std::string display_name = trimmed(body.optional_text("display_name", {.allow_blank = true, .max_length = 200}).value_or(""));
  // Left out or blank, the display name falls back to the username, so lists have something to
  // show.
  if (display_name.empty()) display_name = username;
  std::string password = checked_password(body, "password");
  std::string role_id = body.text("role_id", kIdRule);
  require_role(s, "role_id", role_id);
  auto dept = department_field(s, body);
  bool active = body.flag("is_active", true);
  // An account an administrator set the password for changes it at its first sign-in.
  bool must_change = body.flag("must_change_password", true);
  refuse_taken_username(s, username);
  std::string id = new_id("user");
  // Hashed before the transaction opens, so the database is not held while the hash is computed.
  std::string hash = hash_password(password);
  s.db.transaction([&] {
    s.db.exec("INSERT INTO users (id, username, display_name, role_id, department_id, password_hash, must_change_password, "
              "is_active, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {id, username, display_name, role_id, dept, hash, must_change, active, s.now_iso()});
    audit::record(s, actor.id, "admin.user.create", "Created an account", about_account(id, username, {{"role_id", role_id}}));
  });
  return user_by_id(s, id);
}

json update_user(Services& s, const User& actor, const std::string& id, const json& raw) {
  require_user(s, id);
  BodyFields body(raw);
  body.only({"username", "display_name", "role_id", "department_id", "is_active", "must_change_password"});
  // Collects the checked columns first and writes later, so a bad field refuses the whole request
  // before anything is changed. The column names are constants from the lines below, which is what
  // allows joining them into the UPDATE text.
  std::vector<std::pair<std::string, SqlValue>> sets;
  if (body.has("username")) {
    std::string username = checked_username(body);
    refuse_taken_username(s, username, id);
    sets.emplace_back("username", username);
  }
  if (body.has("display_name")) {
    std::string name = trimmed(body.text("display_name", {.max_length = 200}));
    sets.emplace_back("display_name", name);
  }
  if (body.has("role_id")) {
    std::string role_id = body.text("role_id", kIdRule);
    require_role(s, "role_id", role_id);
    sets.emplace_back("role_id", role_id);
  }
  if (body.has("department_id")) sets.emplace_back("department_id", department_field(s, body));
  if (body.has("is_active")) sets.emplace_back("is_active", body.flag("is_active", true));
  if (body.has("must_change_password")) sets.emplace_back("must_change_password", body.flag("must_change_password", false));
  // The audit entry names the changed columns but not their new values. A body without fields
  // still leaves an entry, with an empty list.
  json fields = json::array();
  for (const auto& [column, value] : sets) fields.push_back(column);
  keeping_administrators(s, actor, [&] {
    for (const auto& [column, value] : sets) s.db.exec("UPDATE users SET " + column + " = ? WHERE id = ?", {value, id});
    // Switching an account off revokes its tokens in the same transaction, so open sessions do not
    // outlive it. Switching it on again does not bring them back.
    if (body.has("is_active") && !body.flag("is_active", true))
      s.db.exec("UPDATE tokens SET revoked = 1 WHERE user_id = ?", {id});
    // Reads the username inside the transaction, after the updates, so a renamed account is
    // recorded under its new name.
    audit::record(s, actor.id, "admin.user.update", "Updated an account",
                  about_account(id, user_by_id(s, id)["username"], {{"fields", fields}}));
  });
  return user_by_id(s, id);
}

void delete_user(Services& s, const User& actor, const std::string& id) {
  // Loaded up front for the 404 and the hold, and because the audit entry needs the username after
  // the row is gone.
  json user = user_by_id(s, id);
  // Deleting removes the person's data like an erasure, so a hold refuses it too.
  if (user["legal_hold"] == true) throw HttpError(409, "The account is under legal hold; lift the hold first");
  keeping_administrators(s, actor, [&] {
    // Uploaded knowledge documents stay for the others. They lose their owner before the account
    // is deleted, while owner_id still tells whose they were.
    s.db.exec("UPDATE stored_files SET owner_id = NULL WHERE owner_id = ? AND source = 'documents'", {id});
    s.db.exec("DELETE FROM users WHERE id = ?", {id});
    audit::record(s, actor.id, "admin.user.delete", "Deleted an account", about_account(id, user["username"]));
  });
}

void reset_password(Services& s, const User& actor, const std::string& id, const json& raw) {
  json user = user_by_id(s, id);
  BodyFields body(raw);
  std::string password = checked_password(body, "new_password");
  std::string hash = hash_password(password);
  s.db.transaction([&] {
    // Clearing failed_attempts and locked_until also lifts a lockout; otherwise the person could
    // still be kept out with the new password. The flag makes them replace the password the
    // administrator knows.
    s.db.exec("UPDATE users SET password_hash = ?, must_change_password = 1, failed_attempts = 0, locked_until = NULL "
              "WHERE id = ?", {hash, id});
    // Whoever knew the old password is signed out everywhere.
    s.db.exec("UPDATE tokens SET revoked = 1 WHERE user_id = ?", {id});
    audit::record(s, actor.id, "admin.user.reset_password", "Reset the password of an account",
                  about_account(id, user["username"]));
  });
}

void set_legal_hold(Services& s, const User& actor, const std::string& id, const json& raw) {
  json user = user_by_id(s, id);
  BodyFields body(raw);
  // The value has to be sent as a real boolean: a hold must not be lifted because a field was
  // missing and a default stood in for it.
  if (!body.raw("on").is_boolean()) body.refuse("on", "Input should be a valid boolean", body.raw("on"));
  bool on = body.flag("on", false);
  // Runs in a plain transaction, as a hold changes neither the role nor the active state and
  // cannot cost anyone administrator rights.
  s.db.transaction([&] {
    s.db.exec("UPDATE users SET legal_hold = ? WHERE id = ?", {on, id});
    audit::record(s, actor.id, on ? "admin.user.legal_hold_on" : "admin.user.legal_hold_off",
                  on ? "Placed a legal hold on an account" : "Lifted the legal hold of an account",
                  about_account(id, user["username"]));
  });
}

void erase_user(Services& s, const User& actor, const std::string& id) {
  json user = user_by_id(s, id);
  if (user["legal_hold"] == true) throw HttpError(409, "The account is under legal hold; lift the hold first");
  std::string pseudonym;
  keeping_administrators(s, actor, [&] {
    // Knowledge documents the person uploaded belong to the organisation and stay, without an owner.
    s.db.exec("UPDATE stored_files SET owner_id = NULL WHERE owner_id = ? AND source = 'documents'", {id});
    // Has to follow the update above: documents no longer carry the owner by now, so this removes
    // the person's other files only. In the reverse order the documents would be deleted too.
    s.db.exec("DELETE FROM stored_files WHERE owner_id = ?", {id});
    s.db.exec("DELETE FROM artifacts WHERE owner_id = ?", {id});
    s.db.exec("DELETE FROM conversations WHERE user_id = ?", {id});
    s.db.exec("DELETE FROM projects WHERE owner_id = ?", {id});
    s.db.exec("DELETE FROM users WHERE id = ?", {id});  // tokens, shortcuts and customisations follow
    // Comes before the new entry is written, because that entry names the pseudonym. For the same
    // reason the entry below does not use about_account, which would put the id and username back
    // into the log.
    pseudonym = audit::pseudonymize(s, id);
    audit::record(s, actor.id, "admin.user.erase", "Erased an account; its audit entries now name " + pseudonym,
                  {{"pseudonym", pseudonym}});
  });
}

std::string export_user(Services& s, const User& actor, const std::string& id, const std::optional<std::string>& from_raw,
                        const std::optional<std::string>& to_raw) {
  json user = user_by_id(s, id);
  auto from = checked_day(from_raw, "from");
  auto to = checked_day(to_raw, "to");
  // created_at is an ISO time; its first ten characters are the day.
  std::string window = " AND (? IS NULL OR substr(created_at, 1, 10) >= ?) AND (? IS NULL OR substr(created_at, 1, 10) <= ?)";
  // Each bound appears twice, once for its IS NULL test and once for the comparison, so with({id})
  // yields id, from, from, to, to. Both ends are inclusive: with to = 2024-03-31, a row created
  // late on that day still counts.
  std::vector<SqlValue> bounds = {from, from, to, to};
  auto with = [&](std::vector<SqlValue> head) {
    head.insert(head.end(), bounds.begin(), bounds.end());
    return head;
  };

  json conversations = json::array(), messages = json::array(), files = json::array();
  std::vector<ZipEntry> entries;
  for (const auto& row : s.db.query("SELECT * FROM conversations WHERE user_id = ?" + window + " ORDER BY created_at", with({id})))
    conversations.push_back({{"id", row["id"]}, {"title", row["title"]}, {"project_id", row["project_id"]},
                             {"model", row["model"]}, {"created_at", row["created_at"]}, {"updated_at", row["updated_at"]}});
  // The window is spelled out again with m. because the joined tables both have a created_at.
  // Messages are chosen by their own day, so one may belong to a conversation that began before
  // the window.
  for (const auto& row : s.db.query("SELECT m.* FROM messages m JOIN conversations c ON c.id = m.conversation_id "
                                    "WHERE c.user_id = ? AND (? IS NULL OR substr(m.created_at, 1, 10) >= ?) AND "
                                    "(? IS NULL OR substr(m.created_at, 1, 10) <= ?) ORDER BY m.conversation_id, m.seq",
                                    with({id})))
    messages.push_back({{"id", row["id"]}, {"conversation_id", row["conversation_id"]}, {"role", row["role"]},
                        {"content", row["content"]}, {"created_at", row["created_at"]}, {"model", row["model"]},
                        {"attachments", parse_json_column(row["attachments"])}});
  // Leaves out files with the source "documents", the same ones that deletion and erasure keep.
  for (const auto& row : s.db.query("SELECT id, source, filename, mime, size_bytes, conversation_id, created_at "
                                    "FROM stored_files WHERE owner_id = ? AND source IN ('attachments', 'files')" + window +
                                        " ORDER BY created_at",
                                    with({id}))) {
    // The id as a folder keeps two files of the same name apart. files.json repeats this path, so
    // each record leads to its file in the archive.
    std::string path = "files/" + row["id"].get<std::string>() + "/" + row["filename"].get<std::string>();
    files.push_back({{"id", row["id"]}, {"kind", row["source"]}, {"filename", row["filename"]}, {"mime", row["mime"]},
                     {"size_bytes", row["size_bytes"]}, {"conversation_id", row["conversation_id"]},
                     {"created_at", row["created_at"]}, {"path", path}});
    // A file whose bytes are not found still gets an entry, an empty one, so that the path listed
    // in files.json exists.
    entries.push_back({path, file_bytes(s.db, row["id"].get<std::string>()).value_or("")});
  }
  json audit_entries = json::array();
  for (const auto& e : audit::entries_of(s, id)) {
    std::string day = e["ts"].get<std::string>().substr(0, 10);
    // The entries arrive unfiltered, so the window is applied here. Days written as YYYY-MM-DD
    // sort as text in date order, which makes plain string comparison enough.
    if ((from && day < *from) || (to && day > *to)) continue;
    audit_entries.push_back(e);
  }
  json account = user;
  account["exported_at"] = s.now_iso();
  auto day_json = [](const std::optional<std::string>& d) { return d ? json(*d) : json(nullptr); };
  account["window"] = {{"from", day_json(from)}, {"to", day_json(to)}};
  // Put in front of the files collected above, so the descriptions open the archive.
  entries.insert(entries.begin(), {{"account.json", account.dump(2)},
                                   {"conversations.json", conversations.dump(2)},
                                   {"messages.json", messages.dump(2)},
                                   {"files.json", files.dump(2)},
                                   {"audit.json", audit_entries.dump(2)}});
  // Recorded before the archive is handed out: an export that cannot be recorded is not made.
  audit::record(s, actor.id, "admin.user.export", "Exported the data of an account",
                about_account(id, user["username"], {{"from", day_json(from)}, {"to", day_json(to)}}));
  return zip_write(entries);
}

// ---- Roles

json list_roles(Services& s) {
  json items = json::array();
  for (const auto& row : s.db.query("SELECT * FROM roles ORDER BY is_admin DESC, name COLLATE NOCASE")) items.push_back(role_json(row));
  return {{"items", items}};
}

json create_role(Services& s, const User& actor, const json& body) {
  json f = role_fields(s, body);
  // An empty except_id, since a new role has no row of its own to leave out.
  refuse_taken_name(s, "roles", f["name"], "", "role");
  std::string id = new_id("role");
  s.db.transaction([&] {
    s.db.exec("INSERT INTO roles (id, name, is_admin, model_ids, kb_ids, tool_names, skill_ids) VALUES (?, ?, ?, ?, ?, ?, ?)",
              {id, f["name"], f["is_admin"], f["model_ids"], f["kb_ids"], f["tool_names"], f["skill_ids"]});
    audit::record(s, actor.id, "admin.role.create", "Created the role " + f["name"].get<std::string>(), {{"role_id", id}});
  });
  return role_json(*s.db.one("SELECT * FROM roles WHERE id = ?", {id}));
}

json update_role(Services& s, const User& actor, const std::string& id, const json& body) {
  if (!s.db.one("SELECT id FROM roles WHERE id = ?", {id})) throw HttpError(404, "Role not found");
  json f = role_fields(s, body);
  refuse_taken_name(s, "roles", f["name"], id, "role");
  // Guarded because removing is_admin from a role affects everyone who holds it, possibly the
  // actor too.
  keeping_administrators(s, actor, [&] {
    s.db.exec("UPDATE roles SET name = ?, is_admin = ?, model_ids = ?, kb_ids = ?, tool_names = ?, skill_ids = ? WHERE id = ?",
              {f["name"], f["is_admin"], f["model_ids"], f["kb_ids"], f["tool_names"], f["skill_ids"], id});
    audit::record(s, actor.id, "admin.role.update", "Updated the role " + f["name"].get<std::string>(), {{"role_id", id}});
  });
  return role_json(*s.db.one("SELECT * FROM roles WHERE id = ?", {id}));
}

void delete_role(Services& s, const User& actor, const std::string& id) {
  auto role = s.db.one("SELECT name FROM roles WHERE id = ?", {id});
  if (!role) throw HttpError(404, "Role not found");
  // Refused while anyone holds the role: the user queries join roles, so an account whose role is
  // gone would drop out of every list.
  auto holders = s.db.one("SELECT COUNT(*) AS n FROM users WHERE role_id = ?", {id});
  if (int64_t n = (*holders)["n"].get<int64_t>(); n > 0)
    throw HttpError(409, std::to_string(n) + (n == 1 ? " user still holds" : " users still hold") +
                             " this role; move them to another role first");
  // Sign-in would quietly stop giving the mapped groups their role: the mapping is for its editor to change.
  for (const auto& [key, map] : {std::pair{"sso_oidc_role_map", "OIDC"}, std::pair{"sso_ldap_role_map", "LDAP"}}) {
    json roles = setting(s, key);
    // The mapping goes from group name to role id. The inner `role` is that id and hides the row
    // of the same name outside the loop, which is used again below for the audit text.
    for (const auto& [group, role] : roles.items())
      if (role == id)
        throw HttpError(409, std::string("The ") + map + " group to role mapping gives this role to the group " + group +
                                 "; change that mapping on the security page first");
  }
  s.db.transaction([&] {
    s.db.exec("DELETE FROM roles WHERE id = ?", {id});
    audit::record(s, actor.id, "admin.role.delete", "Deleted the role " + (*role)["name"].get<std::string>(), {{"role_id", id}});
  });
}

// ---- Departments

json list_departments(Services& s) {
  json items = json::array();
  for (const auto& row : s.db.query(std::string(kDepartmentColumns) + "ORDER BY d.name COLLATE NOCASE"))
    items.push_back(department_json(row));
  return {{"items", items}};
}

namespace {

std::pair<std::string, std::string> department_fields(const json& raw) {
  BodyFields body(raw);
  std::string name = trimmed(body.text("name", kName));
  // The name is trimmed, the instructions are kept as typed. Left out, they become empty text, and
  // update_department stores that in place of the old ones.
  std::string instructions = body.optional_text("instructions", {.allow_blank = true, .max_length = 20000}).value_or("");
  return {name, instructions};
}

json department_by_id(Services& s, const std::string& id) {
  auto row = s.db.one(std::string(kDepartmentColumns) + "WHERE d.id = ?", {id});
  if (!row) throw HttpError(404, "Department not found");
  return department_json(*row);
}

}  // namespace

json create_department(Services& s, const User& actor, const json& body) {
  // Plain names rather than a structured binding: every compiler the project builds with may capture them.
  auto fields = department_fields(body);
  const std::string name = std::get<0>(fields), instructions = std::get<1>(fields);
  refuse_taken_name(s, "departments", name, "", "department");
  std::string id = new_id("dept");
  s.db.transaction([&] {
    s.db.exec("INSERT INTO departments (id, name, instructions) VALUES (?, ?, ?)", {id, name, instructions});
    audit::record(s, actor.id, "admin.department.create", "Created the department " + name, {{"department_id", id}});
  });
  return department_by_id(s, id);
}

json update_department(Services& s, const User& actor, const std::string& id, const json& body) {
  // Called for its 404 alone, so that an unknown id is reported before problems in the body.
  department_by_id(s, id);
  auto fields = department_fields(body);
  const std::string name = std::get<0>(fields), instructions = std::get<1>(fields);
  refuse_taken_name(s, "departments", name, id, "department");
  s.db.transaction([&] {
    s.db.exec("UPDATE departments SET name = ?, instructions = ? WHERE id = ?", {name, instructions, id});
    audit::record(s, actor.id, "admin.department.update", "Updated the department " + name, {{"department_id", id}});
  });
  return department_by_id(s, id);
}

void delete_department(Services& s, const User& actor, const std::string& id) {
  // Kept for the audit entry, which needs the name after the row has been deleted.
  json dept = department_by_id(s, id);
  // Members keep their accounts without a department. Knowledge bases keep naming the gone department:
  // dropping it from their list could open a base limited to it to everyone. Its retention policy goes with
  // it: nobody is left for it to cover, and a row naming an unknown department would refuse every later save.
  s.db.transaction([&] {
    // Members are detached first, while department_id still leads to them; their accounts and
    // sessions are otherwise left as they are.
    s.db.exec("UPDATE users SET department_id = NULL WHERE department_id = ?", {id});
    s.db.exec("DELETE FROM retention_policies WHERE department_id = ?", {id});
    s.db.exec("DELETE FROM departments WHERE id = ?", {id});
    audit::record(s, actor.id, "admin.department.delete", "Deleted the department " + dept["name"].get<std::string>(),
                  {{"department_id", id}});
  });
}

}  // namespace vesk
