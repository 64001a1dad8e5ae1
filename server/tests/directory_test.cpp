// Sign-in against a real LDAP directory: an OpenLDAP server of the test's own on a loopback port, holding
// two people, reached with the settings an administrator saves.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "auth/directory.h"
#include "harness.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// slapd with one database, "dc=example,dc=org": a service account (the root DN) and two people whose
// `description` carries their groups, one as a distinguished name and one as a bare name.
class Directory {
 public:
  explicit Directory(const fs::path& dir) : port_(free_loopback_port()) {
    fs::create_directories(dir / "db");
    std::ofstream(dir / "slapd.conf") << "include /etc/ldap/schema/core.schema\n"
        "include /etc/ldap/schema/cosine.schema\ninclude /etc/ldap/schema/inetorgperson.schema\n"
        "modulepath /usr/lib/ldap\nmoduleload back_mdb\npidfile " << (dir / "slapd.pid").string() << "\n"
        "database mdb\nsuffix \"dc=example,dc=org\"\nrootdn \"cn=svc,dc=example,dc=org\"\nrootpw bind-secret\n"
        "directory " << (dir / "db").string() << "\n";
    std::ofstream(dir / "data.ldif") <<
        "dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n"
        "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n\n"
        "dn: uid=grace,ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: grace\ncn: Grace Hopper\nsn: Hopper\n"
        "displayName: Grace Hopper\nmail: grace@example.org\nuserPassword: grace-pass\n"
        "description: staff\ndescription: cn=Vesk-Admins,ou=groups,dc=example,dc=org\n\n"
        "dn: uid=linus,ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: linus\ncn: Linus\nsn: T\n"
        "userPassword: linus-pass\ndescription: staff\n";
    std::string conf = (dir / "slapd.conf").string();
    std::string load = "slapadd -q -f '" + conf + "' -l '" + (dir / "data.ldif").string() + "' 2>/dev/null";
    if (std::system(load.c_str()) != 0) throw std::runtime_error("slapadd failed");
    server_ = std::make_unique<ChildServer>(
        std::vector<std::string>{"/usr/sbin/slapd", "-d", "0", "-f", conf, "-h", "ldap://127.0.0.1:" + std::to_string(port_) + "/"}, port_);
  }
  std::string url() const { return "ldap://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  std::unique_ptr<ChildServer> server_;
};

class DirectorySignInTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    admin_ = login("admin");
    dir_ = fs::temp_directory_path() / ("vesk-directory-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    directory_ = std::make_unique<Directory>(dir_);
    settings({{"sso_ldap_enabled", true}, {"sso_ldap_url", directory_->url()}, {"sso_ldap_bind_dn", "cn=svc,dc=example,dc=org"},
              {"sso_ldap_bind_password", "bind-secret"}, {"sso_ldap_user_base", "ou=people,dc=example,dc=org"},
              {"sso_ldap_user_filter", "(uid={username})"}, {"sso_ldap_group_attr", "description"},
              {"sso_ldap_auto_provision", true}, {"sso_ldap_role_map", {{"vesk-admins", "role-admin"}}}});
  }
  void TearDown() override {
    directory_.reset();
    fs::remove_all(dir_);
    ServerTest::TearDown();
  }
  void settings(const json& changes) { ASSERT_EQ(patch("/api/v1/admin/settings", changes, admin_)->status, 200); }
  httplib::Result sign_in(const std::string& username, const std::string& password) {
    return post("/api/v1/auth/login", {{"username", username}, {"password", password}});
  }

  std::string admin_;
  fs::path dir_;
  std::unique_ptr<Directory> directory_;
};

TEST_F(DirectorySignInTest, PeopleSignInWithTheirDirectoryPasswordAndGetTheirMappedRole) {
  EXPECT_EQ(body(get("/api/v1/auth/providers"))["ldap"], true);

  // First sign-in creates the account; the group given as a distinguished name maps to administration.
  auto first = sign_in("grace", "grace-pass");
  ASSERT_EQ(first->status, 200) << first->body;
  json user = body(first)["user"];
  EXPECT_EQ(user["display_name"], "Grace Hopper");
  EXPECT_EQ(user["role"]["id"], "role-admin");
  EXPECT_EQ(body(get("/api/v1/auth/me", body(first)["access_token"]))["username"], "grace");
  // Nobody's group maps: the default role, never administration.
  auto other = sign_in("linus", "linus-pass");
  ASSERT_EQ(other->status, 200) << other->body;
  EXPECT_EQ(body(other)["user"]["role"]["is_admin"], false);

  struct Case {
    const char* username;
    const char* password;
    int status;
  } refused[] = {
      {"grace", "wrong-pass", 401},
      {"grace", "", 401},               // an empty password would be an anonymous bind, not a proof
      {"nobody", "grace-pass", 401},
      {"*", "grace-pass", 401},         // the typed name cannot widen the filter
      {"grace)(uid=*", "grace-pass", 401},
  };
  for (const auto& c : refused) EXPECT_EQ(sign_in(c.username, c.password)->status, c.status) << c.username;

  // A local account keeps its local password while local sign-in is on.
  EXPECT_EQ(sign_in("analyst", password("analyst"))->status, 200);
}

TEST_F(DirectorySignInTest, AccountsFollowTheSettings) {
  // Without automatic accounts, only people who already have one may sign in.
  settings({{"sso_ldap_auto_provision", false}});
  auto none = sign_in("grace", "grace-pass");
  EXPECT_EQ(none->status, 403);
  settings({{"sso_ldap_auto_provision", true}});
  ASSERT_EQ(sign_in("grace", "grace-pass")->status, 200);

  // A disabled account stays out, whatever the directory says.
  services().db.exec("UPDATE users SET is_active = 0 WHERE username = 'grace'");
  EXPECT_EQ(sign_in("grace", "grace-pass")->status, 403);
  services().db.exec("UPDATE users SET is_active = 1 WHERE username = 'grace'");

  // With local sign-in off, local passwords stop working and directory accounts go on.
  settings({{"auth_local_enabled", false}});
  EXPECT_EQ(sign_in("analyst", password("analyst"))->status, 401);
  EXPECT_EQ(sign_in("grace", "grace-pass")->status, 200);

  // A directory that does not answer is said so, not taken for a wrong password.
  settings({{"sso_ldap_url", "ldap://127.0.0.1:" + std::to_string(free_loopback_port())}});
  auto down = sign_in("grace", "grace-pass");
  EXPECT_EQ(down->status, 503);
  EXPECT_EQ(down->body.find("bind-secret"), std::string::npos);
}

TEST(DirectoryRoles, TheFirstOfThePersonsGroupsThatMapsDecides) {
  json map = {{"ad-analysts", "role-analyst"}, {"Vesk-Admins", "role-admin"}};
  struct Case {
    std::vector<std::string> groups;
    std::optional<std::string> role;
  } cases[] = {
      {{"cn=vesk-admins,ou=groups,dc=example,dc=org"}, "role-admin"},
      {{"AD-ANALYSTS", "vesk-admins"}, "role-analyst"},
      {{"staff", "cn=ad-analysts,dc=x"}, "role-analyst"},
      {{"cn=other,ou=ad-analysts"}, std::nullopt},  // only the first part of a name counts
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mapped_role(map, c.groups), c.role) << (c.groups.empty() ? "" : c.groups[0]);
  EXPECT_EQ(mapped_role(json(nullptr), {"ad-analysts"}), std::nullopt);
}

}  // namespace
}  // namespace vesk::test
