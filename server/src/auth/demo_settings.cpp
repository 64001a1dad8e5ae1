/*
 * Supplies the demo account passwords, taking each from its environment variable and using the
 * built-in constant when that variable is unset or empty.
 */
#include "auth/demo_settings.h"

#include <cstdlib>

namespace vesk {

namespace {
constexpr const char* kDefaultDemoAdminPassword = "demo-admin-pass";
constexpr const char* kDefaultDemoUserPassword = "demo-user-pass";

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}
}  // namespace

DemoPasswords demo_passwords_from_env() {
  return {env_or("VESK_DEMO_ADMIN_PASSWORD", kDefaultDemoAdminPassword),
          env_or("VESK_DEMO_USER_PASSWORD", kDefaultDemoUserPassword)};
}

}  // namespace vesk
