/*
 * Sets up the demo organisation's departments, roles, people, one custom skill and the analyst
 * role's grants, and calls seed_content for the rest. It starts only when the users table is empty
 * and runs inside one transaction call. Order matters: users name roles and departments inserted
 * before them, and the grants are snapshots of tables, so they are taken after the rows they list.
 */
#include "seed/seed.h"

#include <future>
#include <vector>

#include "auth/grants.h"
#include "chat/demo_model.h"
#include "upstream/self_hosted.h"
#include "core/crypto.h"
#include "auth/demo_settings.h"
#include "seed/seed_content.h"
#include "core/services.h"

namespace vesk {
namespace {

void seed_people(Services& s) {
  const auto pw = demo_passwords_from_env();
  std::string now = s.now_iso();
  s.db.exec("INSERT INTO departments (id, name, instructions) VALUES (?, ?, ?)",
            {"dept-risk", "Risk Management", "Prefer conservative estimates and cite the policy section."});
  s.db.exec("INSERT INTO departments (id, name, instructions) VALUES (?, ?, ?)",
            {"dept-ops", "Operations", ""});
  s.db.exec("INSERT INTO roles (id, name, is_admin) VALUES ('role-admin', 'Administrator', 1)");
  s.db.exec("INSERT INTO roles (id, name, is_admin) VALUES ('role-analyst', 'Analyst', 0)");
  // The password member is a reference into the local pw, which therefore has to outlive this
  // table and the hashing threads.
  struct Person { const char* id; const char* username; const char* name; const char* email; const char* role;
                  const char* dept; const std::string& password; bool must_change; };
  const Person people[] = {
      {"user-admin", "admin", "Ada Admin", "admin@example.org", "role-admin", nullptr, pw.admin, false},
      {"user-analyst", "analyst", "Arev Analyst", "analyst@example.org", "role-analyst", "dept-risk", pw.user, false},
      {"user-newhire", "newhire", "Nik Newhire", "newhire@example.org", "role-analyst", "dept-ops", pw.user, true},
  };
  // The key derivation is slow on purpose; the three run side by side to keep start-up short.
  std::vector<std::future<std::string>> hashes;
  for (const auto& p : people)
    hashes.push_back(std::async(std::launch::async, [&pw = p.password] { return hash_password(pw); }));
  // Futures were pushed in the order of people, so i picks the matching hash. get() waits for that
  // thread, rethrows what it threw, and can be called once per future.
  size_t i = 0;
  for (const auto& p : people)
    s.db.exec("INSERT INTO users (id, username, display_name, email, role_id, department_id, password_hash, "
              "must_change_password, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {p.id, p.username, p.name, p.email, p.role, p.dept ? SqlValue(p.dept) : SqlValue(), hashes[i++].get(),
               p.must_change, now});
}

// The built-ins are installed with every database; the demo adds one skill of its administrators.
void seed_skills(Services& s) {
  // The position subquery appends the skill: with positions 0 to 4 it yields 5, and on an empty
  // table -1 + 1 = 0.
  s.db.exec("INSERT INTO skills (id, name, description, about, icon, slug, source, builtin_key, is_default, "
            "tool_names, instructions, position) VALUES (?, ?, ?, ?, ?, ?, 'custom', NULL, 0, ?, ?, "
            "(SELECT COALESCE(MAX(position), -1) + 1 FROM skills))",
            {"skill-credit-memo", "Credit memo drafter", "Drafts credit memos in the Risk department's template.",
             "Made by the administrators of this workspace. Drafts a **credit memo** with the borrower profile, "
             "financials, risks and the recommendation.",
             "landmark", "credit-memo", json::array({"kb_search", "file_create"}).dump(),
             "Follow the credit memo template."});
}

// The demo's analyst role reaches everything the demo offers; roles list exactly what they grant.
void grant_everything_seeded(Services& s, const std::string& role_id) {
  // The demo endpoint's models, by the names it will list once probed.
  auto scripted_ids = [] {
    json out = json::array();
    for (const auto& m : scripted_models()) out.push_back(m.id);
    return out;
  };
  // Each query passed in must select a column called id. Its ORDER BY decides the order of the
  // stored list.
  auto ids = [&](const char* sql) {
    json out = json::array();
    for (const auto& row : s.db.query(sql)) out.push_back(row["id"]);
    return out;
  };
  // All four lists are overwritten, not extended, so a repeated call gives a fresh snapshot.
  s.db.exec("UPDATE roles SET model_ids = ?, kb_ids = ?, tool_names = ?, skill_ids = ? WHERE id = ?",
            {scripted_ids(), ids("SELECT id FROM kbs ORDER BY name"), json(grantable_tools()),
             ids("SELECT id FROM skills ORDER BY position"), role_id});
}

}  // namespace

void seed_demo(Services& s) {
  // A single user of any kind is enough to skip the whole seeding.
  if (s.db.one("SELECT id FROM users LIMIT 1")) return;
  s.db.transaction([&] {
    seed_people(s);
    seed_self_hosted_endpoint(s);
    seed_skills(s);
    // Gives the analyst its grants before seed_content produces answers in that user's name.
    grant_everything_seeded(s, "role-analyst");
    seed_content(s);
    // The second pass is needed because seed_content inserts the knowledge base kb-policies, which
    // the first pass could not list.
    grant_everything_seeded(s, "role-analyst");
  });
}

}  // namespace vesk
