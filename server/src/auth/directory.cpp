/*
 * Proves a user name and password against an LDAP server and maps the person's groups to a role.
 * Each call reads the stored settings and opens new connections: connect() prepares one,
 * service_connection() binds it for searching, and directory_authenticate() opens a second to bind
 * as the entry it found. A pair that is not proved gives an empty result, while a directory that
 * cannot be used throws DirectoryError. The connection test turns such failures into an answer.
 */
#include "auth/directory.h"

#include <ldap.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "admin/settings_store.h"
#include "core/services.h"

namespace vesk {
namespace {

constexpr int kTimeoutSeconds = 5;
constexpr int kMaxTestEntries = 20;

using Connection = std::unique_ptr<LDAP, void (*)(LDAP*)>;
using Result = std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)>;

// Replaces the characters with a meaning in a filter by a backslash and two hex digits, so "a*b"
// becomes "a\2ab" and matches a literal star. Other bytes, UTF-8 included, pass unchanged.
std::string escape_filter_value(const std::string& v) {
  std::string out;
  for (unsigned char c : v) {
    if (c == '*' || c == '(' || c == ')' || c == '\\' || c == 0) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "\\%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string lower(std::string v) {
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return v;
}

timeval timeout() { return {kTimeoutSeconds, 0}; }

// A fresh connection to the configured server (StartTLS when set), not yet bound.
Connection connect(Services& s) {
  std::string url = setting_text(s, "sso_ldap_url");
  if (url.rfind("ldap://", 0) != 0 && url.rfind("ldaps://", 0) != 0)
    throw DirectoryError("Set the server URL (ldap:// or ldaps:// with a port) and save before testing.");
  LDAP* raw = nullptr;
  if (int rc = ldap_initialize(&raw, url.c_str()); rc != LDAP_SUCCESS) throw DirectoryError(ldap_err2string(rc));
  // From here the handle is owned, so a throw further down still unbinds and frees it.
  Connection ld(raw, [](LDAP* l) { ldap_unbind_ext_s(l, nullptr, nullptr); });
  // These options must be set before StartTLS, which is the first step to contact the server and
  // needs protocol version 3.
  int version = LDAP_VERSION3;
  ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  timeval t = timeout();
  ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &t);
  ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &t);
  // StartTLS has to finish before the caller binds, because a simple bind sends the password as it
  // is.
  if (setting(s, "sso_ldap_start_tls") == true)
    if (int rc = ldap_start_tls_s(ld.get(), nullptr, nullptr); rc != LDAP_SUCCESS)
      throw DirectoryError(std::string("StartTLS failed: ") + ldap_err2string(rc));
  return ld;
}

// Returns the LDAP code instead of throwing, so that directory_authenticate() can tell a wrong
// password from a directory failure. The password is taken by value because berval needs a
// writable pointer.
int simple_bind(LDAP* ld, const std::string& dn, std::string password) {
  berval cred{static_cast<ber_len_t>(password.size()), password.data()};
  return ldap_sasl_bind_s(ld, dn.empty() ? nullptr : dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
}

// A connection bound with the stored service account.
Connection service_connection(Services& s) {
  Connection ld = connect(s);
  if (int rc = simple_bind(ld.get(), setting_text(s, "sso_ldap_bind_dn"), setting_text(s, "sso_ldap_bind_password"));
      rc != LDAP_SUCCESS)
    throw DirectoryError(ldap_err2string(rc));
  return ld;
}

std::vector<std::string> values(LDAP* ld, LDAPMessage* entry, const std::string& attribute) {
  std::vector<std::string> out;
  if (attribute.empty()) return out;
  berval** vals = ldap_get_values_len(ld, entry, attribute.c_str());
  if (!vals) return out;
  // The explicit length keeps values that contain zero bytes whole.
  for (berval** v = vals; *v; ++v) out.emplace_back((*v)->bv_val, (*v)->bv_len);
  ldap_value_free_len(vals);
  return out;
}

std::string first_value(LDAP* ld, LDAPMessage* entry, const char* attribute) {
  auto all = values(ld, entry, attribute);
  return all.empty() ? std::string() : all.front();
}

// "cn=ad-analysts,ou=groups,dc=example" → "ad-analysts"; anything else is returned as it is.
std::string first_rdn_value(const std::string& v) {
  size_t eq = v.find('=');
  size_t comma = v.find(',');
  // An equals sign must come before the first comma. In "cn=ad-analysts,ou=groups" they are at 2
  // and 14, so 11 characters are taken from position 3.
  if (eq == std::string::npos || (comma != std::string::npos && comma < eq)) return v;
  return v.substr(eq + 1, comma == std::string::npos ? std::string::npos : comma - eq - 1);
}

}  // namespace

bool directory_enabled(Services& s) {
  return setting(s, "sso_ldap_enabled") == true && !setting_text(s, "sso_ldap_url").empty();
}

std::string ldap_user_filter(const std::string& pattern, const std::string& typed, bool wildcard) {
  std::string value = wildcard ? std::string("*") : escape_filter_value(typed);
  std::string out = pattern;
  // The search resumes behind the inserted text, so a typed name that itself contains "{username}"
  // is not expanded again. The 10 below is the placeholder's length.
  for (size_t at = out.find("{username}"); at != std::string::npos; at = out.find("{username}", at + value.size()))
    out.replace(at, 10, value);
  return out;
}

std::optional<DirectoryPerson> directory_authenticate(Services& s, const std::string& username, const std::string& password) {
  if (username.empty() || password.empty()) return std::nullopt;
  Connection ld = service_connection(s);
  std::string pattern = setting_text(s, "sso_ldap_user_filter");
  // Without the placeholder the filter would select the same entries whatever name was typed.
  if (pattern.find("{username}") == std::string::npos) throw DirectoryError("The user filter does not name {username}");
  std::string filter = ldap_user_filter(pattern, username, false);
  std::string group_attr = setting_text(s, "sso_ldap_group_attr");
  std::vector<std::string> wanted = {"cn", "displayName", "mail"};
  if (!group_attr.empty()) wanted.push_back(group_attr);
  // libldap wants a null-terminated array of pointers. They point into the strings of `wanted`,
  // which must stay unchanged until the search is done.
  std::vector<char*> attrs;
  for (auto& a : wanted) attrs.push_back(a.data());
  attrs.push_back(nullptr);
  LDAPMessage* raw = nullptr;
  timeval t = timeout();
  // Two entries are enough to know the name is ambiguous.
  int rc = ldap_search_ext_s(ld.get(), setting_text(s, "sso_ldap_user_base").c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(),
                             attrs.data(), 0, nullptr, nullptr, &t, 2, &raw);
  Result result(raw, ldap_msgfree);
  // More than two matches end here and exactly two fail the count below; both mean the name is
  // ambiguous. A missing search base counts as no match, not as an error.
  if (rc == LDAP_SIZELIMIT_EXCEEDED) return std::nullopt;
  if (rc != LDAP_SUCCESS && rc != LDAP_NO_SUCH_OBJECT) throw DirectoryError(std::string("The user search failed: ") + ldap_err2string(rc));
  if (ldap_count_entries(ld.get(), raw) != 1) return std::nullopt;
  LDAPMessage* entry = ldap_first_entry(ld.get(), raw);
  DirectoryPerson person;
  if (char* dn = ldap_get_dn(ld.get(), entry)) {
    person.dn = dn;
    ldap_memfree(dn);
  }
  // With an empty DN simple_bind() would pass null and no longer bind as this person.
  if (person.dn.empty()) return std::nullopt;
  person.display_name = first_value(ld.get(), entry, "displayName");
  if (person.display_name.empty()) person.display_name = first_value(ld.get(), entry, "cn");
  person.email = first_value(ld.get(), entry, "mail");
  person.groups = values(ld.get(), entry, group_attr);

  // The proof is a bind as the person, on a connection of its own.
  Connection own = connect(s);
  rc = simple_bind(own.get(), person.dn, password);
  if (rc == LDAP_INVALID_CREDENTIALS) return std::nullopt;
  if (rc != LDAP_SUCCESS) throw DirectoryError(ldap_err2string(rc));
  return person;
}

json directory_connection_test(Services& s) {
  auto failure = [](const std::string& error) { return json{{"ok", false}, {"error", error}, {"entries", json::array()}}; };
  // A placeholder is needed because a unique_ptr with a function pointer deleter has no default
  // constructor; the assignment below also brings the real deleter.
  Connection ld(nullptr, [](LDAP*) {});
  try {
    ld = service_connection(s);
  } catch (const DirectoryError& e) {
    return failure(e.what());
  }
  std::string filter = ldap_user_filter(setting_text(s, "sso_ldap_user_filter"), "", true);
  if (filter.empty()) filter = "(objectClass=*)";
  // Asks for no attributes, since only the DNs are reported.
  char* no_attributes[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
  LDAPMessage* raw = nullptr;
  timeval t = timeout();
  int rc = ldap_search_ext_s(ld.get(), setting_text(s, "sso_ldap_user_base").c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(),
                             no_attributes, 0, nullptr, nullptr, &t, kMaxTestEntries, &raw);
  Result result(raw, ldap_msgfree);
  // Reaching the limit of 20 entries is a success here, and the partial list is shown. A missing
  // search base is reported, unlike at sign-in.
  if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED)
    return failure(std::string("Bind succeeded, but the user search failed: ") + ldap_err2string(rc));
  json entries = json::array();
  for (LDAPMessage* e = ldap_first_entry(ld.get(), raw); e; e = ldap_next_entry(ld.get(), e)) {
    if (char* dn = ldap_get_dn(ld.get(), e)) {
      entries.push_back(std::string(dn));
      ldap_memfree(dn);
    }
  }
  return {{"ok", true}, {"entries", entries}};
}

std::optional<std::string> mapped_role(const json& role_map, const std::vector<std::string>& groups) {
  if (!role_map.is_object()) return std::nullopt;
  // The person's group order decides, not the map's: with groups A, B and a map naming both, A's
  // role wins. Map entries whose role is not a string are skipped.
  for (const auto& group : groups) {
    std::string whole = lower(group), short_name = lower(first_rdn_value(group));
    for (const auto& [name, role] : role_map.items()) {
      std::string key = lower(name);
      if (role.is_string() && (key == whole || key == short_name)) return role.get<std::string>();
    }
  }
  return std::nullopt;
}

}  // namespace vesk
