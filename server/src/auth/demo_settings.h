#pragma once
#include <string>

namespace vesk {

// Demo-only settings: the passwords of the seeded demo accounts. They come from the environment;
// the defaults below are published in the README and the launch scripts and exist only so that
// `make run` works out of the box. Never use the demo seed for real data.
struct DemoPasswords {
  std::string admin;  // VESK_DEMO_ADMIN_PASSWORD, default "demo-admin-pass"
  std::string user;   // VESK_DEMO_USER_PASSWORD, default "demo-user-pass" (analyst and newhire)
};

DemoPasswords demo_passwords_from_env();

}  // namespace vesk
