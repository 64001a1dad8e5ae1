#include "admin/settings_store.h"

#include <cmath>
#include <regex>

#include "audit/sink_address.h"
#include "core/services.h"
#include "core/web_address.h"

namespace vesk {
namespace {

// Decides how a value is checked on writing and, for Secret, how it is stored and read. A new kind
// needs its own case in checked(), or its values are silently skipped on saving.
enum class Kind { Bool, Text, OptionalText, Count, OptionalCount, RoleMap, Secret, Choice };

// What a key must hold when it is not empty (an address, a certificate bundle), and the message that says so.
struct ValueRule {
  bool (*accepts)(const std::string&);
  const char* message;
};

struct Def {
  const char* key;
  Kind kind;
  json fallback;
  std::vector<std::string> choices = {};
  std::optional<ValueRule> rule = {};
};

bool web_address(const std::string& v) { return parse_web_address(v).has_value(); }
bool syslog_address(const std::string& v) { return audit::parse_syslog_url(v).has_value(); }
bool hec_address(const std::string& v) { return audit::parse_hec_url(v).has_value(); }
bool ca_bundle(const std::string& v) { return audit::holds_pem_certificate(v); }

// In the order clients list them. Defaults that the server's own configuration decides come from it.
std::vector<Def> definitions(const Config& cfg) {
  return {
      {"web_search_enabled", Kind::Bool, false},
      {"web_search_url", Kind::Text, "", {}, ValueRule{web_address, "Enter an http:// or https:// address, or leave the field empty"}},
      {"default_model", Kind::OptionalText, nullptr},
      {"max_context_tokens", Kind::Count, 131072},
      {"max_tokens", Kind::Count, 0},
      {"summary_threshold_tokens", Kind::Count, 24576},
      {"brand_name", Kind::Text, "Vesk"},
      {"global_instructions", Kind::Text, ""},
      {"rag_rerank_enabled", Kind::Bool, false},
      {"code_execution_enabled", Kind::Bool, false},
      {"public_base_url", Kind::Text, ""},
      {"auth_local_enabled", Kind::Bool, true},
      {"auth_lockout_attempts", Kind::Count, cfg.lockout_threshold},
      {"auth_lockout_minutes", Kind::Count, std::max(1, cfg.lockout_seconds / 60)},
      {"session_idle_minutes", Kind::Count, cfg.idle_minutes},
      {"sso_oidc_enabled", Kind::Bool, false},
      {"sso_oidc_name", Kind::Text, ""},
      {"sso_oidc_issuer", Kind::Text, ""},
      {"sso_oidc_client_id", Kind::Text, ""},
      {"sso_oidc_client_secret", Kind::Secret, nullptr},
      {"sso_oidc_scopes", Kind::Text, "openid profile email"},
      {"sso_oidc_group_claim", Kind::Text, "groups"},
      {"sso_oidc_role_map", Kind::RoleMap, json::object()},
      {"sso_oidc_auto_provision", Kind::Bool, false},
      {"sso_ldap_enabled", Kind::Bool, false},
      {"sso_ldap_url", Kind::Text, ""},
      {"sso_ldap_start_tls", Kind::Bool, false},
      {"sso_ldap_bind_dn", Kind::Text, ""},
      {"sso_ldap_bind_password", Kind::Secret, nullptr},
      {"sso_ldap_user_base", Kind::Text, ""},
      {"sso_ldap_user_filter", Kind::Text, "(uid={username})"},
      {"sso_ldap_group_attr", Kind::Text, "memberOf"},
      {"sso_ldap_role_map", Kind::RoleMap, json::object()},
      {"sso_ldap_auto_provision", Kind::Bool, false},
      {"pii_mask_cards", Kind::Bool, false},
      {"audit_syslog_url", Kind::Text, "", {}, ValueRule{syslog_address, audit::kSyslogUrlRule}},
      {"audit_syslog_format", Kind::Choice, "rfc5424", {"rfc5424", "cef"}},
      {"audit_syslog_ca", Kind::Text, "", {}, ValueRule{ca_bundle, audit::kCollectorCaRule}},
      {"audit_hec_url", Kind::Text, "", {}, ValueRule{hec_address, audit::kHecUrlRule}},
      {"audit_hec_token", Kind::Secret, nullptr},
      {"ocr_enabled", Kind::Bool, false},
      {"ocr_languages", Kind::Text, "eng"},
      {"rag_embedding_model", Kind::Text, "bge-m3"},
      {"rag_rerank_model", Kind::Text, "bge-reranker-v2-m3"},
      {"retention_conversations_days", Kind::OptionalCount, nullptr},
      {"retention_attachments_days", Kind::OptionalCount, nullptr},
      {"retention_audit_pseudonymize_days", Kind::OptionalCount, nullptr},
  };
}

// The pointer returned points into defs, so the caller must keep that vector alive while using it.
// Null means the key has no definition.
const Def* find_def(const std::vector<Def>& defs, const std::string& key) {
  for (const auto& d : defs)
    if (key == d.key) return &d;
  return nullptr;
}

}  // namespace

void forget_stored_settings(Services& s) {
  std::lock_guard lock(s.settings_cache.mutex);
  s.settings_cache.rows.clear();
  ++s.settings_cache.generation;
}

namespace {

// The stored text of a key, from the cache when it holds it. A read inside a transaction may see a write
// that is undone yet, one inside a snapshot an earlier commit: neither is kept.
std::optional<std::string> stored_text(Services& s, const std::string& key) {
  auto& cache = s.settings_cache;
  uint64_t generation;
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.rows.find(key); it != cache.rows.end()) return it->second;
    generation = cache.generation;
  }
  auto row = s.db.one("SELECT value FROM settings WHERE key = ?", {key});
  std::optional<std::string> text;
  if (row) text = (*row)["value"].get<std::string>();
  if (s.db.reads_latest()) {
    std::lock_guard lock(cache.mutex);
    if (cache.generation == generation) cache.rows[key] = text;
  }
  return text;
}


json stored_value(Services& s, const Def& d) {
  auto text = stored_text(s, d.key);
  if (!text) return d.fallback;
  json v = json::parse(*text, nullptr, false);
  return v.is_discarded() ? d.fallback : v;
}

std::string trimmed(const std::string& v) {
  auto a = v.find_first_not_of(" \t\r\n");
  return a == std::string::npos ? "" : v.substr(a, v.find_last_not_of(" \t\r\n") - a + 1);
}

std::string trim_right_slashes(const std::string& text) {
  std::string v = trimmed(text);
  while (!v.empty() && v.back() == '/') v.pop_back();
  return v;
}

// The value to store for one key, or a 422 naming it. Secrets are checked without echoing them. Besides
// its type, a value must be able to work (an address that can be reached, roles that exist); a value the
// server already holds is not judged again, so a record read earlier can always be saved back.
std::optional<json> checked(Services& s, const Def& d, const json& v, bool unchanged) {
  auto refuse = [&](const std::string& msg) -> HttpError {
    return HttpError::validation(d.key, msg, d.kind == Kind::Secret ? json(nullptr) : v);
  };
  switch (d.kind) {
    case Kind::Bool:
      if (!v.is_boolean()) throw refuse("Input should be a valid boolean");
      return v;
    case Kind::Text:
      if (!v.is_string()) throw refuse("Input should be a valid string");
      if (v.get<std::string>().size() > 100000) throw refuse("Value error, at most 100000 characters");
      if (std::string(d.key) == "public_base_url") {
        std::string url = trim_right_slashes(v);
        static const std::regex web("^https?://.+");
        if (!url.empty() && !std::regex_search(url, web))
          throw refuse("Value error, enter an http:// or https:// address, or leave the field empty");
        return json(url);
      }
      if (d.rule) {
        std::string text = trimmed(v);
        if (!unchanged && !text.empty() && !d.rule->accepts(text)) {
          std::string message = d.rule->message;
          message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
          throw refuse("Value error, " + message);
        }
        return json(text);
      }
      return v;
    case Kind::OptionalText:
      if (v.is_null() || (v.is_string() && v.get<std::string>().find_first_not_of(" \t") == std::string::npos))
        return json(nullptr);
      if (!v.is_string()) throw refuse("Input should be a valid string");
      return v;
    case Kind::Count:
    case Kind::OptionalCount: {
      if (v.is_null() && d.kind == Kind::OptionalCount) return v;
      if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 1e12)
        throw refuse("Input should be a number of 0 or more");
      // Cutting 2.5 down to 2 would store what nobody asked for.
      double n = v.get<double>();
      if (n != std::floor(n)) throw refuse("Input should be a valid integer, got a number with a fractional part");
      // A window too small for the instructions themselves would fail every chat.
      if (!unchanged && std::string(d.key) == "max_context_tokens" && n > 0 && n < 1024)
        throw refuse("Value error, at least 1024 tokens, or 0 for no limit");
      return json(static_cast<int64_t>(n));
    }
    case Kind::RoleMap:
      if (!v.is_object()) throw refuse("Input should be an object of group names to role ids");
      for (const auto& [group, role] : v.items()) {
        if (!role.is_string()) throw refuse("Value error, the role of group " + group + " must be a role id");
        if (!unchanged && !s.db.one("SELECT 1 AS x FROM roles WHERE id = ?", {role.get<std::string>()}))
          throw refuse("Value error, group " + group + " is mapped to " + role.get<std::string>() + ", which is no role");
      }
      return v;
    case Kind::Choice:
      if (!v.is_string() || std::find(d.choices.begin(), d.choices.end(), v.get<std::string>()) == d.choices.end())
        throw refuse("Value error, not one of the offered values");
      return v;
    case Kind::Secret:
      // Null removes the secret; an empty text leaves the stored one as it is.
      if (v.is_null()) return v;
      if (!v.is_string()) throw refuse("Input should be a valid string");
      if (v.get<std::string>().empty()) return std::nullopt;
      return v;
  }
  return std::nullopt;
}

}  // namespace

json settings_record(Services& s) {
  json out = json::object();
  for (const auto& d : definitions(s.cfg)) {
    json v = stored_value(s, d);
    // The key gains a suffix, as in audit_hec_token_set, and the value tells only whether text is
    // stored, so neither plain nor sealed text leaves the server this way.
    if (d.kind == Kind::Secret) out[std::string(d.key) + "_set"] = v.is_string();
    else out[d.key] = v;
  }
  out["code_execution_sandbox"] = code_execution_sandbox(s);
  return out;
}

void save_settings(Services& s, const json& changes) {
  const auto defs = definitions(s.cfg);
  std::vector<std::pair<const Def*, json>> writes;
  for (const auto& d : defs) {
    auto it = changes.find(d.key);
    if (it == changes.end()) continue;
    bool unchanged = d.kind != Kind::Secret && *it == stored_value(s, d);
    if (auto v = checked(s, d, *it, unchanged)) writes.emplace_back(&d, *v);
  }
  s.db.transaction([&] {
    // Forgotten now for this thread's own reads, and again once the outermost transaction is over, for the
    // reads other threads made meanwhile of what was committed before.
    forget_stored_settings(s);
    s.db.at_transaction_end([&s] { forget_stored_settings(s); });
    for (const auto& [d, v] : writes) {
      json stored = d->kind == Kind::Secret && v.is_string() ? json(s.secrets.seal(v.get<std::string>())) : v;
      s.db.exec("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                {d->key, stored.dump()});
    }
  });
}

json setting(Services& s, const std::string& key) {
  const auto defs = definitions(s.cfg);
  const Def* d = find_def(defs, key);
  // An unknown key is a mistake in the calling code, not in a request, hence a logic_error rather
  // than an HttpError.
  if (!d) throw std::logic_error("unknown setting " + key);
  json v = stored_value(s, *d);
  if (d->kind == Kind::Secret && v.is_string()) {
    // A secret that cannot be opened reads as null, the same as one never set, although
    // settings_record() still reports it as set.
    auto plain = s.secrets.open(v.get<std::string>());
    return plain ? json(*plain) : json(nullptr);
  }
  return v;
}

// Null and other non-text values come back as an empty string, so callers can test for "not
// configured" with empty().
std::string setting_text(Services& s, const std::string& key) {
  json v = setting(s, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// The stand-in has no sandbox to run a model's code in, so it offers no isolation.
std::string code_execution_sandbox(Services&) { return "none"; }

// An unset optional count gives 0 here, just like a stored 0; callers that must tell them apart
// need setting().
int64_t setting_number(Services& s, const std::string& key) {
  json v = setting(s, key);
  return v.is_number() ? v.get<int64_t>() : 0;
}

}  // namespace vesk
