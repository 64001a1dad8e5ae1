/*
 * Builds the user search filter and tries the saved directory settings step by step: open,
 * StartTLS when set, bind, then one subtree search whose entry DNs form the answer. A step that
 * fails ends the test with ok false and a message, mostly the library's own text for the result
 * code. The handle and the search result are held by owners that release them on each way out.
 */
#include "admin/ldap_check.h"

#include <ldap.h>

#include <cstdio>
#include <memory>

#include "admin/settings_store.h"
#include "core/services.h"

namespace vesk {
namespace {

constexpr int kTimeoutSeconds = 5;
constexpr int kMaxEntries = 20;

json failure(const std::string& error) { return {{"ok", false}, {"error", error}, {"entries", json::array()}}; }

// LDAP filter value escaping (RFC 4515), for the parts of a filter that come from outside.
std::string escape_filter_value(const std::string& v) {
  std::string out;
  for (unsigned char c : v) {
    // Each special byte becomes a backslash and two hex digits: "a*(b" turns into "a\2a\28b". buf
    // holds those three characters and the terminating zero.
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

}  // namespace

std::string ldap_user_filter(const std::string& pattern, const std::string& typed, bool wildcard) {
  std::string value = wildcard ? std::string("*") : escape_filter_value(typed);
  std::string out = pattern;
  // The search resumes behind the inserted value; a typed "{username}" would otherwise be found
  // and replaced again without end. 10 is the length of the placeholder.
  for (size_t at = out.find("{username}"); at != std::string::npos; at = out.find("{username}", at + value.size()))
    out.replace(at, 10, value);
  return out;
}

json test_ldap(Services& s) {
  std::string url = setting_text(s, "sso_ldap_url");
  if (url.rfind("ldap://", 0) != 0 && url.rfind("ldaps://", 0) != 0)
    return failure("Set the server URL (ldap:// or ldaps:// with a port) and save before testing.");
  LDAP* raw = nullptr;
  if (int rc = ldap_initialize(&raw, url.c_str()); rc != LDAP_SUCCESS) return failure(ldap_err2string(rc));
  // Unbinds on every return below. The search result is owned by a later variable, so it is freed
  // before the handle goes.
  std::unique_ptr<LDAP, void (*)(LDAP*)> ld(raw, [](LDAP* l) { ldap_unbind_ext_s(l, nullptr, nullptr); });
  int version = LDAP_VERSION3;
  ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  timeval timeout{kTimeoutSeconds, 0};
  ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &timeout);
  ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &timeout);
  // Must come before the bind, which sends the password; a failed StartTLS therefore returns
  // before the password is sent.
  if (setting(s, "sso_ldap_start_tls") == true)
    if (int rc = ldap_start_tls_s(ld.get(), nullptr, nullptr); rc != LDAP_SUCCESS)
      return failure(std::string("StartTLS failed: ") + ldap_err2string(rc));

  std::string dn = setting_text(s, "sso_ldap_bind_dn");
  std::string password = setting_text(s, "sso_ldap_bind_password");
  berval cred{static_cast<ber_len_t>(password.size()), password.data()};
  if (int rc = ldap_sasl_bind_s(ld.get(), dn.empty() ? nullptr : dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
      rc != LDAP_SUCCESS)
    return failure(ldap_err2string(rc));

  std::string base = setting_text(s, "sso_ldap_user_base");
  std::string filter = ldap_user_filter(setting_text(s, "sso_ldap_user_filter"), "", true);
  if (filter.empty()) filter = "(objectClass=*)";
  char* no_attributes[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
  LDAPMessage* result = nullptr;
  int rc = ldap_search_ext_s(ld.get(), base.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), no_attributes, 0, nullptr, nullptr,
                             &timeout, kMaxEntries, &result);
  std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)> owned(result, ldap_msgfree);
  // A directory with more than kMaxEntries matches answers SIZELIMIT_EXCEEDED and can still
  // deliver the first ones, which is enough for the test.
  if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED)
    return {{"ok", false}, {"error", std::string("Bind succeeded, but the user search failed: ") + ldap_err2string(rc)},
            {"entries", json::array()}};
  json entries = json::array();
  for (LDAPMessage* e = ldap_first_entry(ld.get(), result); e; e = ldap_next_entry(ld.get(), e)) {
    char* entry_dn = ldap_get_dn(ld.get(), e);
    if (entry_dn) {
      // Copied first, since the DN text belongs to the library and is freed on the next line.
      entries.push_back(std::string(entry_dn));
      ldap_memfree(entry_dn);
    }
  }
  return {{"ok", true}, {"entries", entries}};
}

}  // namespace vesk
