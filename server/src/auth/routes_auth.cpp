#include <string>

#include "admin/settings_store.h"
#include "auth/auth.h"
#include "auth/directory.h"
#include "auth/oidc.h"
#include "core/crypto.h"
#include "http/fields.h"
#include "audit/audit_log.h"
#include "http/routes.h"
#include "core/services.h"

namespace vesk {
namespace {

// The refusal text in the change-password route spells this number out, so the two have to change
// together.
constexpr size_t kMinPasswordLength = 12;
// Stored as provider_id in the session. It separates the sessions that the approval page may end
// from those that wait for the provider's callback.
const char* kDemoProviderId = "demo-sso";
const char* kDemoProviderName = "Demo SSO";

// Works in one pass over the input, so the ampersands it writes are not escaped a second time.
// Both kinds of quote are covered too, which makes the result usable inside an attribute value as
// well as in text.
std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only the title is escaped here. The body goes in as raw markup, so a caller must pass text from
// outside through html_escape first, as approval_page and the callback route do.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
         "</title><meta name=\"viewport\" content=\"width=device-width\"><style>"
         "body{font:15px/1.5 system-ui,sans-serif;background:#0b0b0c;color:#e8e8ea;display:grid;place-items:center;"
         "min-height:100vh;margin:0}main{background:#141417;border:1px solid #26262b;border-radius:12px;padding:28px;"
         "width:340px}h1{font-size:19px;margin:0 0 12px}label{display:block;margin-top:10px;color:#a9a9b2}"
         "input,button{font:inherit;width:100%;box-sizing:border-box;margin-top:6px;"
         "padding:8px;border-radius:8px;border:1px solid #3a3a42;background:#0b0b0c;color:#e8e8ea}"
         "button.primary{background:#6e8bff;color:#fff;border:0;margin-top:16px}p{color:#a9a9b2}.error{color:#ff8a8a}</style></head><body><main>" +
         body + "</main></body></html>";
}

// Everything is refused except what these pages use: the inline style block that page() writes and
// a form that posts back to this server. No script can run, and no other site can show the page in
// a frame around the Approve button.
constexpr const char* kApprovalPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'";
constexpr const char* kNoLongerValid = "<h1>This sign-in request is no longer valid</h1><p>Start again from Brivan.</p>";

// The form has no action, so it posts to the address it was opened at, which carries the session
// id. Both buttons share the name "decision", and the one pressed supplies its value. Deny skips
// the browser's field checks, so it works with an empty username.
std::string approval_page(const std::string& error) {
  return page(kDemoProviderName,
              "<h1>" + std::string(kDemoProviderName) + "</h1><p>Brivan asks to sign you in.</p>" +
                  (error.empty() ? "" : "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>") +
                  "<form method=\"post\"><label>Username<input name=\"username\" autocomplete=\"username\" required></label>"
                  "<label>Password<input name=\"password\" type=\"password\" autocomplete=\"current-password\"></label>"
                  "<button class=\"primary\" name=\"decision\" value=\"approve\">Approve</button>"
                  "<button name=\"decision\" value=\"deny\" formnovalidate>Deny</button></form>");
}

// The answer holds only for the moment of the call, because the lock is released on return. The
// POST handler therefore repeats the same test under its own lock before it changes the session.
bool oidc_pending(Services& s, const std::string& id) {
  std::lock_guard lock(s.mem_mutex);
  auto it = s.oidc.find(id);
  return it != s.oidc.end() && it->second.provider_id == kDemoProviderId && it->second.status == "pending" &&
         it->second.expires_ms > s.now();
}

// Returns the decoded value of the first pair whose key matches. A key without an equals sign is
// passed over, and a missing field gives an empty string, just like an empty one. Keys are
// compared as sent, without decoding.
std::string form_value(const std::string& body, const std::string& name) {
  // application/x-www-form-urlencoded
  size_t pos = 0;
  // Equality is allowed so that a body ending in an ampersand gives one last empty pair; substr
  // accepts a start equal to the size. For "a=1&b=2" the first pair ends at index 3 and the next
  // search starts at 4.
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq);
    if (key == name && eq != std::string::npos) {
      std::string raw = pair.substr(eq + 1), out;
      for (size_t i = 0; i < raw.size(); ++i) {
        // A percent sign is decoded only when two hex digits follow, so stoi has digits to read:
        // "%41" becomes 65, the letter A. A cut-off or malformed sequence such as "%4" is kept as
        // it stands.
        if (raw[i] == '+') out += ' ';
        else if (raw[i] == '%' && i + 2 < raw.size() && isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                 isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
          out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else out += raw[i];
      }
      return out;
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return {};
}

// A hash of a random password, verified for user names that do not exist, so that an unknown name takes
// as long to refuse as a wrong password and sign-in answers do not reveal which accounts exist.
const std::string& dummy_hash() {
  // Computed on the first call and kept for the life of the process, so later refusals cost one
  // verification and not a fresh hash as well.
  static const std::string hash = hash_password(random_token(16));
  return hash;
}

// Builds the error without throwing it, so that each caller throws at its own point. The end of
// the lock, in milliseconds, travels along as an ISO time.
HttpError locked_error(int64_t until) {
  return HttpError(423, "Too many failed attempts; the account is temporarily locked", {{"locked_until", iso_from_ms(until)}});
}

// Blank input works without a special case: the first search finds nothing and returns npos, so
// the whole string is erased; the second then yields npos + 1, which wraps to 0, and erasing from
// 0 on an empty string is harmless.
std::string trimmed(std::string v) {
  v.erase(0, v.find_first_not_of(" \t"));
  v.erase(v.find_last_not_of(" \t") + 1);
  return v;
}

// Signs a person in against the directory: the account they reach is one made from the directory (it has
// no local password), found by user name or, when the settings allow, created now. Accounts with a local
// password are never reached through the directory. Returns the user id.
std::string directory_sign_in(Services& s, const std::string& username, const std::string& password) {
  std::optional<DirectoryPerson> person;
  try {
    person = directory_authenticate(s, username, password);
  } catch (const DirectoryError& e) {
    throw HttpError(503, std::string("The directory could not be used: ") + e.what());
  }
  // An empty result means the directory answered and refused the person, hence 401. A directory
  // that could not be asked ends as 503 above, so an outage does not look like a wrong password.
  if (!person) throw HttpError(401, "Incorrect username or password");
  auto role = mapped_role(setting(s, "sso_ldap_role_map"), person->groups);
  if (role && !s.db.one("SELECT id FROM roles WHERE id = ?", {*role})) role.reset();  // a map naming a deleted role

  auto row = s.db.one("SELECT id, password_hash, locked_until, is_active FROM users WHERE username = ?", {username});
  if (row) {
    // A non-empty hash marks a local account. Refusing here, before the update below, keeps a
    // directory entry of the same name from taking over that account's name, address or role.
    if (!(*row)["password_hash"].get<std::string>().empty())
      throw HttpError(403, "This account signs in with its local password");
    std::string id = (*row)["id"];
    if ((*row)["locked_until"].is_number() && (*row)["locked_until"].get<int64_t>() > s.now())
      throw locked_error((*row)["locked_until"].get<int64_t>());
    if ((*row)["is_active"] == 0) throw HttpError(403, "This account is disabled");
    // The directory stays the source of the name, address and, where a group maps, the role.
    s.db.exec("UPDATE users SET display_name = CASE WHEN ? = '' THEN display_name ELSE ? END, "
              "email = CASE WHEN ? = '' THEN email ELSE ? END, role_id = COALESCE(?, role_id) WHERE id = ?",
              {person->display_name, person->display_name, person->email, person->email,
               role ? SqlValue(*role) : SqlValue(nullptr), id});
    return id;
  }
  // Only the value true allows accounts to be created; anything else refuses.
  if (setting(s, "sso_ldap_auto_provision") != true)
    throw HttpError(403, "There is no account here for this directory user; ask an administrator to create one");
  // The fallback applies to new accounts alone. An existing account without a mapped group keeps
  // its role, through the COALESCE in the update above.
  if (!role) role = default_sign_in_role(s);
  if (!role) throw HttpError(403, "There is no role for new accounts; ask an administrator");
  std::string id = new_id("user");
  // The empty password_hash is what marks the account as made from the directory, and the next
  // sign-in relies on it. A person without a display name is shown under the username.
  s.db.exec("INSERT INTO users (id, username, display_name, email, role_id, password_hash, created_at) "
            "VALUES (?, ?, ?, ?, ?, '', ?)",
            {id, username, person->display_name.empty() ? username : person->display_name, person->email, *role, s.now_iso()});
  return id;
}

}  // namespace

// Picks the first role by name that is not an administrator role, so a fallback cannot grant
// administration. Case is ignored: "analyst" comes before "Teller", which plain byte order would
// reverse. The result is empty when there is no such role, and the caller must handle that.
std::optional<std::string> default_sign_in_role(Services& s) {
  auto row = s.db.one("SELECT id FROM roles WHERE is_admin = 0 ORDER BY name COLLATE NOCASE LIMIT 1");
  if (!row) return std::nullopt;
  return (*row)["id"].get<std::string>();
}

// Checks a local password and returns the user id, or throws 401, 403 or 423. It reads the
// account, runs the slow hash, then settles the outcome in a transaction against a fresh reading
// of the lock and the count. The login route and the approval page both use it, so they share one
// failure count per account.
std::string check_credentials(Services& s, std::string username, const std::string& password) {
  username.erase(0, username.find_first_not_of(" \t"));
  username.erase(username.find_last_not_of(" \t") + 1);
  auto row = s.db.one("SELECT id, password_hash, locked_until, is_active FROM users WHERE username = ?", {username});
  if (!row) {
    // The result is dropped on purpose; the call is made for the time it takes.
    verify_password(password, dummy_hash());
    throw HttpError(401, "Incorrect username or password");
  }
  std::string id = (*row)["id"];
  // An account already locked is refused before the hash is computed, so guesses during a lock
  // cost little and are not counted.
  if ((*row)["locked_until"].is_number() && (*row)["locked_until"].get<int64_t>() > s.now())
    throw locked_error((*row)["locked_until"].get<int64_t>());
  bool good = verify_password(password, (*row)["password_hash"]);
  // The administrators' lockout settings: 0 attempts turns the lockout off.
  const int64_t lockout_attempts = setting_number(s, "auth_lockout_attempts");
  const int64_t lockout_minutes = setting_number(s, "auth_lockout_minutes");
  // The slow hash ran outside any lock; the count is read and written in one transaction, so parallel
  // guesses cannot all see the same count, and a lock set meanwhile applies to every answer.
  struct Outcome {
    // An HTTP status used as a verdict: 200, 401 or 423. The lambda returns it, and the matching
    // error is thrown once the transaction is over.
    int status;
    // End of the lock in milliseconds; it has a meaning only with status 423, and is 0 otherwise.
    int64_t until;
  };
  Outcome outcome = s.db.transaction([&]() -> Outcome {
    auto now_row = s.db.one("SELECT failed_attempts, locked_until FROM users WHERE id = ?", {id});
    // The account may have been deleted while the hash was running; that looks the same as a wrong
    // password.
    if (!now_row) return {401, 0};
    int64_t now = s.now();
    // Tested before the password result, so even a correct password is refused when another
    // request has locked the account in the meantime.
    if ((*now_row)["locked_until"].is_number() && (*now_row)["locked_until"].get<int64_t>() > now)
      return {423, (*now_row)["locked_until"].get<int64_t>()};
    if (good) {
      s.db.exec("UPDATE users SET failed_attempts = 0, locked_until = NULL WHERE id = ?", {id});
      return {200, 0};
    }
    int64_t failures = (*now_row)["failed_attempts"].get<int64_t>() + 1;
    // With a limit of 5 and 4 failures stored, the next one gives 5, locks the account and is
    // itself answered with 423. For 15 minutes the lock ends 15 * 60000 = 900000 ms from now. The
    // count returns to 0, so the person has the full number of attempts once the lock runs out.
    if (lockout_attempts > 0 && failures >= lockout_attempts) {
      int64_t until = now + lockout_minutes * 60000;
      s.db.exec("UPDATE users SET failed_attempts = 0, locked_until = ? WHERE id = ?", {until, id});
      return {423, until};
    }
    s.db.exec("UPDATE users SET failed_attempts = ? WHERE id = ?", {failures, id});
    return {401, 0};
  });
  if (outcome.status == 423) throw locked_error(outcome.until);
  if (outcome.status != 200) throw HttpError(401, "Incorrect username or password");
  // Comes after the password check, so only someone who knows the password learns that the account
  // is disabled.
  if ((*row)["is_active"] == 0) throw HttpError(403, "This account is disabled");
  return id;
}

// How stale a session's last use may be on record; a session can end this much before its idle limit.
constexpr int64_t kLastSeenStepMs = 5000;

std::optional<User> user_for_token(Services& s, const std::string& token) {
  std::string hash = sha256_hex(token);
  // Every request asks this: the session's row is kept until a token, user or role is written (a sign-out
  // elsewhere, a disabled account, a role changed), and its lifetime is checked against the clock each time.
  auto row = s.kept.get<std::optional<json>>(s.db, "token:" + hash, [&] {
    return s.db.one(
        "SELECT u.id, u.username, u.display_name, u.role_id, r.is_admin, u.department_id, u.must_change_password, "
        "t.last_seen_ms, t.expires_ms "
        "FROM tokens t JOIN users u ON u.id = t.user_id JOIN roles r ON r.id = u.role_id "
        "WHERE t.token_hash = ? AND t.revoked = 0 AND u.is_active = 1",
        {hash});
  });
  int64_t now = s.now();
  if (!row || (*row)["expires_ms"].get<int64_t>() <= now) return std::nullopt;
  // A session left unused for longer than the idle limit ends, whatever the client's own timer did.
  int64_t idle_minutes = setting_number(s, "session_idle_minutes");
  int64_t last_seen = (*row)["last_seen_ms"].is_number() ? (*row)["last_seen_ms"].get<int64_t>() : now;
  if (idle_minutes > 0 && now - last_seen > idle_minutes * 60000) {
    s.db.exec("UPDATE tokens SET revoked = 1 WHERE token_hash = ?", {hash});
    return std::nullopt;
  }
  // Written at most every few seconds: a write for each request would make every read of a busy client wait for
  // the writer, and the idle limit counts in minutes.
  if (!(*row)["last_seen_ms"].is_number() || now - last_seen >= kLastSeenStepMs || now < last_seen)
    s.db.exec("UPDATE tokens SET last_seen_ms = ? WHERE token_hash = ?", {now, hash});
  User u;
  u.id = (*row)["id"];
  u.username = (*row)["username"];
  u.display_name = (*row)["display_name"];
  u.role_id = (*row)["role_id"];
  u.is_admin = (*row)["is_admin"].get<int64_t>() != 0;
  if ((*row)["department_id"].is_string()) u.department_id = (*row)["department_id"].get<std::string>();
  u.must_change_password = (*row)["must_change_password"].get<int64_t>() != 0;
  return u;
}

// The plain token exists only in the return value; the table gets its SHA-256 hash, so it cannot
// be handed out again later. The lifetime is set in seconds and stored in milliseconds: 3600
// becomes 3600000.
std::string issue_token(Services& s, const std::string& user_id) {
  std::string token = random_token(32);
  int64_t now = s.now();
  s.db.exec("INSERT INTO tokens (token_hash, user_id, created_ms, expires_ms, last_seen_ms) VALUES (?, ?, ?, ?, ?)",
            {sha256_hex(token), user_id, now, now + s.cfg.token_ttl_seconds * 1000, now});
  s.db.exec("UPDATE users SET last_login_at = ? WHERE id = ?", {s.now_iso(), user_id});
  return token;
}

// Gives the login, polling, password-change and "me" replies one shape for the user. The inner
// join on roles means that a user whose role is gone is answered with 401, like a user who is
// gone. The department is optional and becomes null.
json user_record(Services& s, const std::string& user_id) {
  auto row = s.db.one(
      "SELECT u.id, u.username, u.display_name, u.email, u.must_change_password, u.department_id, "
      "r.id AS role_id, r.name AS role_name, r.is_admin, d.name AS department_name "
      "FROM users u JOIN roles r ON r.id = u.role_id LEFT JOIN departments d ON d.id = u.department_id "
      "WHERE u.id = ?",
      {user_id});
  if (!row) throw HttpError(401, "Session expired or invalid");
  json dept = (*row)["department_id"].is_string()
                  ? json{{"id", (*row)["department_id"]}, {"name", (*row)["department_name"]}}
                  : json(nullptr);
  return {{"id", (*row)["id"]},
          {"username", (*row)["username"]},
          {"display_name", (*row)["display_name"]},
          {"email", (*row)["email"]},
          {"role", {{"id", (*row)["role_id"]}, {"name", (*row)["role_name"]}, {"is_admin", (*row)["is_admin"] != 0}}},
          {"department_id", (*row)["department_id"]},
          {"department", dept},
          {"must_change_password", (*row)["must_change_password"] != 0},
          {"session", {{"idle_minutes", setting_number(s, "session_idle_minutes")}}}};
}

void register_auth_routes(Router& r, Services& s) {
  r.get("/api/v1/health", Access::Public, [&s](Ctx& c) {
    c.send({{"status", "ok"}, {"version", s.cfg.version}, {"time", s.now_iso()}});
  });

  r.get("/api/v1/auth/providers", Access::Public, [&s](Ctx& c) {
    // The configured provider replaces the stand-in's own demo provider on the sign-in screen.
    auto configured = configured_oidc_provider(s);
    json oidc = configured ? json::array({{{"id", configured->id}, {"name", configured->name}}})
                           : json::array({{{"id", kDemoProviderId}, {"name", kDemoProviderName}}});
    c.send({{"local", setting(s, "auth_local_enabled") != false}, {"ldap", directory_enabled(s)}, {"oidc", oidc}});
  });

  r.post("/api/v1/auth/login", Access::Public, [&s](Ctx& c) {
    BodyFields body(c.json_body());
    std::string username = body.text("username", {.max_length = 200});
    std::string password = body.text("password", {.allow_blank = true, .max_length = 1024});
    const bool local_on = setting(s, "auth_local_enabled") != false;
    const bool directory_on = directory_enabled(s);
    // A name with a local password signs in locally; with the directory on, every other name (and every
    // name while local sign-in is off) signs in against the directory.
    auto known = s.db.one("SELECT password_hash FROM users WHERE username = ?", {trimmed(username)});
    const bool local_account = known && !(*known)["password_hash"].get<std::string>().empty();
    const bool via_directory = directory_on && !(local_on && local_account);
    if (!via_directory && !local_on) throw HttpError(403, "Sign-in with a local account is turned off");
    const char* method = via_directory ? "ldap" : "password";
    std::string id;
    try {
      id = via_directory ? directory_sign_in(s, trimmed(username), password) : check_credentials(s, username, password);
    } catch (const HttpError& e) {
      // Refusals are attributed to the account they named when it exists, so they show under its filter.
      auto who = s.db.one("SELECT id, username FROM users WHERE username = ?", {trimmed(username)});
      audit::Actor actor = who ? audit::Actor{(*who)["id"].get<std::string>(), (*who)["username"].get<std::string>()}
                               : audit::Actor::system();
      audit::record(s, actor, "login_failed", "Sign-in refused",
                    {{"username", trimmed(username)}, {"status", e.status}, {"reason", e.what()}, {"method", method}});
      throw;
    }
    json user = user_record(s, id);
    // No session is handed out that the log does not show.
    std::string token = s.db.transaction([&] {
      std::string issued = issue_token(s, id);
      audit::record(s, audit::Actor{id, user["username"].get<std::string>()}, "login", "Signed in", {{"method", method}});
      return issued;
    });
    c.send({{"access_token", token},
            {"token_type", "bearer"},
            {"expires_in", s.cfg.token_ttl_seconds},
            {"must_change_password", user["must_change_password"]},
            {"user", user}});
  });

  r.get("/api/v1/auth/me", Access::SignedInAnyway, [&s](Ctx& c) { c.send(user_record(s, c.me().id)); });

  r.post("/api/v1/auth/change-password", Access::SignedInAnyway, [&s](Ctx& c) {
    BodyFields body(c.json_body());
    std::string old_password = body.text("old_password", {.allow_blank = true, .max_length = 1024});
    std::string new_password = body.text("new_password", {.allow_blank = true, .max_length = 1024});
    auto hash = s.db.one("SELECT password_hash FROM users WHERE id = ?", {c.me().id});
    // 400, not 401: a mistyped current password must not end the session.
    if (!hash || !verify_password(old_password, (*hash)["password_hash"]))
      throw HttpError(400, "The current password is incorrect");
    if (new_password.size() < kMinPasswordLength)
      throw HttpError::validation("new_password", "Value error, the new password must be at least 12 characters");
    if (new_password == old_password)
      throw HttpError::validation("new_password", "Value error, the new password must differ from the current one");
    s.db.exec("UPDATE users SET password_hash = ?, must_change_password = 0 WHERE id = ?",
              {hash_password(new_password), c.me().id});
    // Other sessions of this account end; the one that changed the password stays.
    std::string current = c.header("Authorization").value_or("").substr(7);
    s.db.exec("UPDATE tokens SET revoked = 1 WHERE user_id = ? AND token_hash <> ?",
              {c.me().id, sha256_hex(current)});
    c.send({{"status", "ok"}, {"user", user_record(s, c.me().id)}});
  });

  r.post("/api/v1/auth/oidc/session", Access::Public, [&s](Ctx& c) {
    std::string provider = BodyFields(c.json_body()).text("provider_id", {.max_length = 200});
    const bool real = provider == kOidcProviderId && configured_oidc_provider(s);
    if (!real && provider != kDemoProviderId) throw HttpError(404, "Unknown sign-in provider");
    std::string id = random_token(18);
    OidcSession session{provider, "pending", "", "", s.now() + int64_t{s.cfg.oidc_session_seconds} * 1000};
    std::string authorize_url = c.origin_base + "/oidc/authorize/" + id;
    if (real) {
      // The provider sends the browser back to the address people reach this server at.
      std::string base = setting_text(s, "public_base_url");
      authorize_url = begin_oidc_sign_in(s, base.empty() ? c.origin_base : base, session);
    }
    {
      std::lock_guard lock(s.mem_mutex);
      int64_t now = s.now();
      std::erase_if(s.oidc, [now](const auto& kv) { return kv.second.expires_ms + 600000 < now; });
      s.oidc[id] = session;
    }
    c.send({{"session_id", id}, {"authorize_url", authorize_url}, {"expires_in", s.cfg.oidc_session_seconds}});
  });

  r.get("/api/v1/auth/oidc/session/([A-Za-z0-9_-]+)", Access::Public, [&s](Ctx& c) {
    OidcSession session;
    {
      std::lock_guard lock(s.mem_mutex);
      auto it = s.oidc.find(c.params[0]);
      if (it == s.oidc.end()) throw HttpError(404, "Unknown sign-in session");
      if (it->second.status == "pending" && it->second.expires_ms <= s.now()) {
        it->second.status = "error";
        it->second.error = "The sign-in request expired.";
      }
      session = it->second;
      // The token is handed out once; the session is spent afterwards.
      if (session.status != "pending") s.oidc.erase(it);
    }
    if (session.status == "done") {
      json user = user_record(s, session.user_id);
      audit::record(s, audit::Actor{session.user_id, user["username"].get<std::string>()}, "login",
                    "Signed in through organisation sign-in", {{"method", "oidc"}, {"provider", session.provider_id}});
      c.send({{"status", "done"}, {"access_token", issue_token(s, session.user_id)}, {"user", user_record(s, session.user_id)}});
    } else if (session.status == "error") {
      c.send({{"status", "error"}, {"error", session.error}});
    } else {
      c.send({{"status", "pending"}});
    }
  });

  // Where the organisation's provider sends the browser back. Whatever arrives, the person sees a short
  // page; the waiting session ends done or with the reason.
  r.get(kOidcCallbackPath, Access::Public, [&s](Ctx& c) {
    c.headers.emplace_back("Content-Security-Policy", kApprovalPagePolicy);
    c.headers.emplace_back("Cache-Control", "no-store");
    c.headers.emplace_back("Referrer-Policy", "no-referrer");
    OidcCallbackPage result = complete_oidc_callback(s, c.query);
    c.send_bytes(page("Sign-in", "<h1>" + html_escape(result.heading) + "</h1><p" +
                                     (result.status == 200 ? "" : " class=\"error\" role=\"alert\"") + ">" +
                                     html_escape(result.text) + "</p>"),
                 "text/html; charset=utf-8", result.status);
  });

  // The identity provider's own page, played by the stand-in: the person signs in with the account's
  // password and approves, or denies. Approval needs the password (and obeys the lockout), so a web page
  // that opens this address cannot hand itself an account.
  r.get("/oidc/authorize/([A-Za-z0-9_-]+)", Access::Public, [&s](Ctx& c) {
    c.headers.emplace_back("Content-Security-Policy", kApprovalPagePolicy);
    if (!oidc_pending(s, c.params[0])) {
      c.send_bytes(page("Sign-in", kNoLongerValid), "text/html; charset=utf-8", 404);
      return;
    }
    c.send_bytes(approval_page(""), "text/html; charset=utf-8");
  });

  r.post("/oidc/authorize/([A-Za-z0-9_-]+)", Access::Public, [&s](Ctx& c) {
    c.headers.emplace_back("Content-Security-Policy", kApprovalPagePolicy);
    if (!oidc_pending(s, c.params[0])) {
      c.send_bytes(page("Sign-in", kNoLongerValid), "text/html; charset=utf-8", 404);
      return;
    }
    std::string decision = form_value(c.body, "decision");
    std::optional<std::string> user_id;
    if (decision == "approve") {
      try {
        std::string id = check_credentials(s, form_value(c.body, "username"), form_value(c.body, "password"));
        auto row = s.db.one("SELECT must_change_password FROM users WHERE id = ?", {id});
        if (!row || (*row)["must_change_password"] != 0)
          throw HttpError(403, "This account must change its password first; sign in with the password form.");
        user_id = id;
      } catch (const HttpError& e) {
        std::string why = e.status == 401 ? "Incorrect username or password." : e.what();
        c.send_bytes(approval_page(why), "text/html; charset=utf-8", e.status);
        return;
      }
    } else if (decision != "deny") {
      c.send_bytes(approval_page("Choose Approve or Deny."), "text/html; charset=utf-8", 422);
      return;
    }
    {
      std::lock_guard lock(s.mem_mutex);
      auto it = s.oidc.find(c.params[0]);
      if (it == s.oidc.end() || it->second.provider_id != kDemoProviderId || it->second.status != "pending" ||
          it->second.expires_ms <= s.now()) {
        c.send_bytes(page("Sign-in", kNoLongerValid), "text/html; charset=utf-8", 404);
        return;
      }
      if (user_id) {
        it->second.status = "done";
        it->second.user_id = *user_id;
      } else {
        it->second.status = "error";
        it->second.error = "Sign-in was denied.";
      }
    }
    c.send_bytes(page("Sign-in", user_id ? "<h1>Signed in</h1><p>You can close this window and return to Brivan.</p>"
                                         : "<h1>Sign-in denied</h1><p>You can close this window.</p>"),
                 "text/html; charset=utf-8");
  });
}

}  // namespace vesk
