#include <string>

#include "auth/auth.h"
#include "core/crypto.h"
#include "http/routes.h"
#include "core/services.h"

namespace vesk {
namespace {

constexpr size_t kMinPasswordLength = 12;
const char* kDemoProviderId = "demo-sso";
const char* kDemoProviderName = "Demo SSO";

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

std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
         "</title><meta name=\"viewport\" content=\"width=device-width\"><style>"
         "body{font:15px/1.5 system-ui,sans-serif;background:#0b0b0c;color:#e8e8ea;display:grid;place-items:center;"
         "min-height:100vh;margin:0}main{background:#141417;border:1px solid #26262b;border-radius:12px;padding:28px;"
         "width:340px}h1{font-size:19px;margin:0 0 12px}select,button{font:inherit;width:100%;margin-top:10px;"
         "padding:8px;border-radius:8px;border:1px solid #3a3a42;background:#0b0b0c;color:#e8e8ea}"
         "button.primary{background:#6e8bff;color:#fff;border:0}p{color:#a9a9b2}</style></head><body><main>" +
         body + "</main></body></html>";
}

std::string form_value(const std::string& body, const std::string& name) {
  // application/x-www-form-urlencoded
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq);
    if (key == name && eq != std::string::npos) {
      std::string raw = pair.substr(eq + 1), out;
      for (size_t i = 0; i < raw.size(); ++i) {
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

}  // namespace

std::optional<User> user_for_token(Services& s, const std::string& token) {
  auto row = s.db.one(
      "SELECT u.id, u.username, u.display_name, u.role_id, r.is_admin, u.department_id, u.must_change_password "
      "FROM tokens t JOIN users u ON u.id = t.user_id JOIN roles r ON r.id = u.role_id "
      "WHERE t.token_hash = ? AND t.revoked = 0 AND t.expires_ms > ? AND u.is_active = 1",
      {sha256_hex(token), s.now()});
  if (!row) return std::nullopt;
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

std::string issue_token(Services& s, const std::string& user_id) {
  std::string token = random_token(32);
  int64_t now = s.now();
  s.db.exec("INSERT INTO tokens (token_hash, user_id, created_ms, expires_ms) VALUES (?, ?, ?, ?)",
            {sha256_hex(token), user_id, now, now + s.cfg.token_ttl_seconds * 1000});
  s.db.exec("UPDATE users SET last_login_at = ? WHERE id = ?", {s.now_iso(), user_id});
  return token;
}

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
          {"session", {{"idle_minutes", s.cfg.idle_minutes}}}};
}

void register_auth_routes(Router& r, Services& s) {
  r.get("/api/v1/health", Access::Public, [&s](Ctx& c) {
    c.send({{"status", "ok"}, {"version", s.cfg.version}, {"time", s.now_iso()}});
  });

  r.get("/api/v1/auth/providers", Access::Public, [](Ctx& c) {
    c.send({{"local", true}, {"ldap", false}, {"oidc", json::array({{{"id", kDemoProviderId}, {"name", kDemoProviderName}}})}});
  });

  r.post("/api/v1/auth/login", Access::Public, [&s](Ctx& c) {
    json body = c.json_body();
    std::string username = require_string(body, "username");
    std::string password = require_string(body, "password", true);
    username.erase(0, username.find_first_not_of(" \t"));
    username.erase(username.find_last_not_of(" \t") + 1);
    auto row = s.db.one(
        "SELECT id, password_hash, failed_attempts, locked_until, is_active, must_change_password "
        "FROM users WHERE username = ?",
        {username});
    if (!row) throw HttpError(401, "Incorrect username or password");
    std::string id = (*row)["id"];
    int64_t now = s.now();
    if ((*row)["locked_until"].is_number() && (*row)["locked_until"].get<int64_t>() > now) {
      throw HttpError(423, "Too many failed attempts; the account is temporarily locked",
                      {{"locked_until", iso_from_ms((*row)["locked_until"].get<int64_t>())}});
    }
    if (!verify_password(password, (*row)["password_hash"])) {
      int64_t failures = (*row)["failed_attempts"].get<int64_t>() + 1;
      if (failures >= s.cfg.lockout_threshold) {
        int64_t until = now + int64_t{s.cfg.lockout_seconds} * 1000;
        s.db.exec("UPDATE users SET failed_attempts = 0, locked_until = ? WHERE id = ?", {until, id});
        throw HttpError(423, "Too many failed attempts; the account is temporarily locked",
                        {{"locked_until", iso_from_ms(until)}});
      }
      s.db.exec("UPDATE users SET failed_attempts = ? WHERE id = ?", {failures, id});
      throw HttpError(401, "Incorrect username or password");
    }
    if ((*row)["is_active"] == 0) throw HttpError(403, "This account is disabled");
    s.db.exec("UPDATE users SET failed_attempts = 0, locked_until = NULL WHERE id = ?", {id});
    std::string token = issue_token(s, id);
    c.send({{"access_token", token},
            {"token_type", "bearer"},
            {"expires_in", s.cfg.token_ttl_seconds},
            {"user", user_record(s, id)},
            {"must_change_password", (*row)["must_change_password"] != 0}});
  });

  r.get("/api/v1/auth/me", Access::SignedInAnyway, [&s](Ctx& c) { c.send(user_record(s, c.me().id)); });

  r.post("/api/v1/auth/change-password", Access::SignedInAnyway, [&s](Ctx& c) {
    json body = c.json_body();
    std::string old_password = require_string(body, "old_password", true);
    std::string new_password = require_string(body, "new_password", true);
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
    json body = c.json_body();
    std::string provider = require_string(body, "provider_id");
    if (provider != kDemoProviderId) throw HttpError(404, "Unknown sign-in provider");
    std::string id = random_token(18);
    {
      std::lock_guard lock(s.mem_mutex);
      int64_t now = s.now();
      std::erase_if(s.oidc, [now](const auto& kv) { return kv.second.expires_ms + 600000 < now; });
      s.oidc[id] = OidcSession{provider, "pending", "", "", now + int64_t{s.cfg.oidc_session_seconds} * 1000};
    }
    c.send({{"session_id", id},
            {"authorize_url", c.origin_base + "/oidc/authorize/" + id},
            {"expires_in", s.cfg.oidc_session_seconds}});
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
      c.send({{"status", "done"}, {"access_token", issue_token(s, session.user_id)}, {"user", user_record(s, session.user_id)}});
    } else if (session.status == "error") {
      c.send({{"status", "error"}, {"error", session.error}});
    } else {
      c.send({{"status", "pending"}});
    }
  });

  // The identity provider's own page, played by the stand-in: the person picks an account and approves or denies.
  r.get("/oidc/authorize/([A-Za-z0-9_-]+)", Access::Public, [&s](Ctx& c) {
    bool known;
    {
      std::lock_guard lock(s.mem_mutex);
      auto it = s.oidc.find(c.params[0]);
      known = it != s.oidc.end() && it->second.status == "pending" && it->second.expires_ms > s.now();
    }
    c.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    if (!known) {
      c.send_bytes(page("Sign-in", "<h1>This sign-in request is no longer valid</h1><p>Start again from Brivan.</p>"),
                   "text/html; charset=utf-8", 404);
      return;
    }
    std::string options;
    for (const auto& u : s.db.query("SELECT username, display_name FROM users WHERE is_active = 1 AND "
                                    "must_change_password = 0 ORDER BY username"))
      options += "<option value=\"" + html_escape(u["username"]) + "\">" + html_escape(u["display_name"]) + " (" +
                 html_escape(u["username"]) + ")</option>";
    c.send_bytes(page(kDemoProviderName,
                      "<h1>" + std::string(kDemoProviderName) + "</h1><p>Brivan asks to sign you in.</p>"
                      "<form method=\"post\"><label>Account<select name=\"username\">" + options +
                      "</select></label><button class=\"primary\" name=\"decision\" value=\"approve\">Approve</button>"
                      "<button name=\"decision\" value=\"deny\">Deny</button></form>"),
                 "text/html; charset=utf-8");
  });

  r.post("/oidc/authorize/([A-Za-z0-9_-]+)", Access::Public, [&s](Ctx& c) {
    std::string decision = form_value(c.body, "decision");
    std::string username = form_value(c.body, "username");
    std::optional<std::string> user_id;
    if (decision == "approve") {
      auto row = s.db.one("SELECT id FROM users WHERE username = ? AND is_active = 1 AND must_change_password = 0", {username});
      if (!row) throw HttpError(422, "Unknown account");
      user_id = (*row)["id"].get<std::string>();
    }
    {
      std::lock_guard lock(s.mem_mutex);
      auto it = s.oidc.find(c.params[0]);
      if (it == s.oidc.end() || it->second.status != "pending" || it->second.expires_ms <= s.now())
        throw HttpError(404, "This sign-in request is no longer valid");
      if (user_id) {
        it->second.status = "done";
        it->second.user_id = *user_id;
      } else {
        it->second.status = "error";
        it->second.error = "Sign-in was denied.";
      }
    }
    c.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    c.send_bytes(page("Sign-in", user_id ? "<h1>Signed in</h1><p>You can close this window and return to Brivan.</p>"
                                         : "<h1>Sign-in denied</h1><p>You can close this window.</p>"),
                 "text/html; charset=utf-8");
  });
}

}  // namespace vesk
