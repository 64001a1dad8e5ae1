/*
 * Drives the skill administration API over HTTP and the SKILL.md parser directly. The API tests
 * share one fixture that logs in as administrator, creates or uploads skills, and then reads the
 * list back to compare whole records, so a field lost on the way shows up. They cover export and
 * import, conflict modes, refused packages, reset to the shipped text, role grants and form
 * checks. The parser tests at the end need no server and pin down which front matter is read,
 * which is rejected, and that writing and rereading is stable.
 */
#include <cstring>

#include "files/office.h"
#include "harness.h"
#include "skills/skill_package.h"

namespace vesk::test {
namespace {

const char* kSkillMd =
    "---\nname: Loan covenant checker\nslug: covenant-checker\ndescription: Checks covenants.\nicon: Scale\n"
    "tools: [kb_search, document_read]\n---\n\nYou check loan covenants.\n";

class SkillsAdminTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    admin_ = login("admin");
  }
  // Returns the list by value, which lets callers range over skills() directly: the loop keeps the
  // returned list alive. Ranging over body(...)["items"] itself would leave a reference into a
  // destroyed temporary.
  json skills() { return body(get("/api/v1/admin/skills", admin_))["items"]; }
  json skill(const std::string& id) {
    for (const auto& s : skills())
      if (s["id"] == id) return s;
    // An unknown id gives JSON null, so a comparison with an expected record fails as an ordinary
    // test failure.
    return nullptr;
  }
  httplib::Result upload(const std::string& path, const std::string& content, const std::string& filename) {
    httplib::MultipartFormDataItems form = {{"file", content, filename, "application/octet-stream"}};
    return client_->Post(path, auth(admin_), form);
  }
  // Starts from a complete form and lets the given fields replace defaults, so a test names just
  // what matters to it. The status check is an EXPECT because gtest's ASSERT macros cannot be used
  // in a function that returns a value.
  json create(const json& fields) {
    json b = {{"name", "Skill"}, {"description", ""}, {"icon", "Sparkles"}, {"system_prompt", ""}, {"about", ""},
              {"tool_names", json::array()}, {"kb_ids", json::array()}, {"default_model", nullptr},
              {"is_default", false}, {"enabled", true}};
    b.update(fields);
    auto r = post("/api/v1/admin/skills", b, admin_);
    EXPECT_EQ(r->status, 201) << r->body;
    return body(r);
  }
  std::string admin_;
};

// Everything but the id, which an import gives anew.
json without_id(json record) {
  // The record is a copy, so the caller's own still has its id.
  record.erase("id");
  return record;
}

TEST_F(SkillsAdminTest, FullExportImportsBackIdentically) {
  std::string kb = body(get("/api/v1/kb", admin_))["items"][0]["id"];
  // Each text is picked to break a careless writer: quotes and backslashes, a colon and a # that
  // must not start a comment, a leading blank line, trailing spaces, and a "---" line inside the
  // prompt that must not be taken for the end of the front matter.
  json made = create({{"name", "Résumé “reviewer” — ревизор"},
                      {"description", "Quotes \" and backslashes \\ survive"},
                      {"icon", "Gavel"},
                      {"about", "## About\n\n- one\n- two: with colon # not a comment\n"},
                      {"system_prompt", "\nStarts with a blank line.\n---\nHas a rule line, and ends with spaces.  \n\n"},
                      {"tool_names", {"kb_search", "file_create"}},
                      {"kb_ids", {kb}},
                      {"default_model", "vesk-large"},
                      {"enabled", false}});
  auto md = get("/api/v1/admin/skills/" + made["id"].get<std::string>() + "/export?mode=full", admin_);
  ASSERT_EQ(md->status, 200) << md->body;
  EXPECT_NE(md->get_header_value("Content-Disposition").find(made["slug"].get<std::string>() + ".md"), std::string::npos);
  // The original has to go first: while its slug is taken, on_conflict=fail would skip the import
  // instead of creating the skill.
  ASSERT_EQ(del("/api/v1/admin/skills/" + made["id"].get<std::string>(), admin_)->status, 204);

  // The upload's file name is unrelated to the skill on purpose. The comparison below includes the
  // slug, so the slug has to come from the file's content.
  auto imported = upload("/api/v1/admin/skills/import?on_conflict=fail", md->body, "whatever.md");
  ASSERT_EQ(imported->status, 200) << imported->body;
  ASSERT_EQ(body(imported)["created"].size(), 1u);
  EXPECT_EQ(without_id(skill(body(imported)["created"][0])), without_id(made));

  // Several skills travel as a zip of folders and come back the same way (portable files leave the
  // workspace's own references out, so an overwrite keeps them).
  json again = skill(body(imported)["created"][0]);
  json builtin = skill("skill-translator");
  auto zip = get("/api/v1/admin/skills/export?ids=" + again["id"].get<std::string>() + ",skill-translator", admin_);
  ASSERT_EQ(zip->status, 200);
  auto entries = zip_read(zip->body);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].name, "translator/SKILL.md");
  EXPECT_EQ((*entries)[1].data.find("knowledge_bases"), std::string::npos);
  // Changes the built-in after it was exported, so that the final comparison proves the overwrite
  // really wrote the old values back.
  ASSERT_EQ(patch("/api/v1/admin/skills/skill-translator",
                  {{"name", "Changed"}, {"system_prompt", "changed"}, {"tool_names", json::array()}}, admin_)->status, 200);
  auto over = upload("/api/v1/admin/skills/import?on_conflict=overwrite", zip->body, "skills.zip");
  ASSERT_EQ(over->status, 200) << over->body;
  EXPECT_EQ(body(over)["updated"].size(), 2u);
  EXPECT_EQ(skill("skill-translator"), builtin);
  // This skill refers to a knowledge base that the portable file does not carry, so equality here
  // shows that the overwrite left the stored reference alone.
  EXPECT_EQ(skill(again["id"]), again);
}

TEST_F(SkillsAdminTest, PreviewCountsConflictsAndConflictModesDecide) {
  auto first = upload("/api/v1/admin/skills/import", kSkillMd, "SKILL.md");
  ASSERT_EQ(first->status, 200) << first->body;
  json installed = skill(body(first)["created"][0]);
  EXPECT_EQ(installed["slug"], "covenant-checker");

  auto preview = upload("/api/v1/admin/skills/import/preview", kSkillMd, "SKILL.md");
  ASSERT_EQ(preview->status, 200);
  json item = body(preview)["items"][0];
  // Counts "You check loan covenants." alone: 25 characters, without the blank line before it or
  // the newline after it.
  EXPECT_EQ(item["skill"]["body_chars"], 25);
  EXPECT_EQ(item["conflict"]["name"], "Loan covenant checker");

  // Taken after the first install, so the fail mode has to report the file as skipped and leave
  // the count as it is.
  size_t before = skills().size();
  EXPECT_EQ(body(upload("/api/v1/admin/skills/import?on_conflict=fail", kSkillMd, "SKILL.md"))["skipped"].size(), 1u);
  EXPECT_EQ(skills().size(), before);
  json copy = body(upload("/api/v1/admin/skills/import?on_conflict=suffix", kSkillMd, "SKILL.md"));
  json made = skill(copy["created"][0]);
  EXPECT_EQ(made["slug"], "covenant-checker-copy");
  EXPECT_EQ(made["name"], "Loan covenant checker (copy)");
  // A mode the API does not know is refused, not replaced by a default.
  EXPECT_EQ(upload("/api/v1/admin/skills/import?on_conflict=merge", kSkillMd, "SKILL.md")->status, 422);
}

TEST_F(SkillsAdminTest, ZipPreviewListsUnreadableFilesBesideReadableOnes) {
  std::string zip = zip_write({{"good/SKILL.md", kSkillMd},
                               {"good/references/notes.txt", "material"},
                               {"broken/SKILL.md", "---\nname: [unclosed\n---\nbody"},
                               {"unknown-tool/SKILL.md", "---\nname: Odd\ntools:\n  - kb_search\n  - teleport\n---\nGo."}});
  auto preview = upload("/api/v1/admin/skills/import/preview", zip, "pack.zip");
  ASSERT_EQ(preview->status, 200) << preview->body;
  json p = body(preview);
  // Four entries give two items and one error: notes.txt is supporting material and counts as
  // neither.
  ASSERT_EQ(p["items"].size(), 2u);
  EXPECT_EQ(p["items"][1]["skill"]["slug"], "unknown-tool");  // from the folder, when the file names none
  EXPECT_EQ(p["items"][1]["skill"]["tool_names"], json({"kb_search"}));
  // The unknown tool "teleport" is dropped with a warning while the skill itself stays importable.
  EXPECT_EQ(p["items"][1]["warnings"].size(), 1u);
  ASSERT_EQ(p["errors"].size(), 1u);
  EXPECT_EQ(p["errors"][0]["filename"], "broken/SKILL.md");
  EXPECT_NE(p["errors"][0]["message"].get<std::string>().find("Line 2"), std::string::npos);
  auto imported = upload("/api/v1/admin/skills/import", zip, "pack.zip");
  // The broken file does not hold back the two readable ones.
  EXPECT_EQ(body(imported)["created"].size(), 2u);
}

TEST_F(SkillsAdminTest, HostilePackagesAreRefusedAndStoreNothing) {
  std::string many_files;
  {
    std::vector<ZipEntry> e;
    for (int i = 0; i < 300; ++i) e.push_back({"s" + std::to_string(i) + "/SKILL.md", kSkillMd});
    many_files = zip_write(e);
  }
  std::string bomb;
  {
    std::vector<ZipEntry> e;
    // Each entry is 900 KB and so passes the 1 MB limit for one file; 20 of them make about 17.6
    // MB, which passes the 16 MB total. Zeros compress so well that the archive stays far below
    // the upload limit.
    for (int i = 0; i < 20; ++i) e.push_back({"pad" + std::to_string(i) + ".bin", std::string(900u << 10, '\0')});
    e.push_back({"a/SKILL.md", kSkillMd});
    bomb = zip_write(e);
  }
  // An entry that claims a small size but inflates to more: the directory lies about it.
  std::string liar = zip_write({{"a/SKILL.md", std::string(kSkillMd) + std::string(4000, ' ')}});
  {
    // Finds the entry's record in the ZIP central directory by its signature. The uncompressed
    // size sits 24 bytes into that record, and it is overwritten with 100 although the data
    // inflates to more than 4000 bytes.
    size_t central = liar.rfind(std::string("PK\x01\x02", 4));
    uint32_t small = 100;
    std::memcpy(&liar[central + 24], &small, 4);
  }
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    const char* message;
  };
  // The message is a fragment looked for in the response's "detail". It ties each refusal to its
  // intended reason, since many cases share status 422.
  const Case cases[] = {
      {"path traversal", zip_write({{"../../etc/SKILL.md", kSkillMd}}), 422, "unsafe path"},
      {"absolute path", zip_write({{"/tmp/x/SKILL.md", kSkillMd}}), 422, "unsafe path"},
      {"backslash traversal", zip_write({{"..\\x\\SKILL.md", kSkillMd}}), 422, "unsafe path"},
      {"an unsafe path that is not UTF-8", zip_write({{"../\xff\xfe/SKILL.md", kSkillMd}}), 422, "unsafe path"},
      {"too many entries", many_files, 422, "more than 256 files"},
      {"oversize entry", zip_write({{"a/SKILL.md", kSkillMd}, {"a/big.bin", std::string(2u << 20, 'x')}}), 413, "larger than 1 MB"},
      {"zip bomb", bomb, 413, "expands to more than 16 MB"},
      {"lying sizes", liar, 422, "damaged"},
      {"broken archive", std::string("PK\x03\x04", 4) + std::string(200, 'z'), 422, "ZIP"},
      {"no front matter", "You are a skill without a header.", 422, "front matter"},
      {"unclosed front matter", "---\nname: X\n", 422, "not closed"},
      {"front matter without a name", "---\ndescription: nameless\n---\nbody", 422, "no \"name\""},
      {"not text", "---\nname: \xff\xfe\n---\n", 422, "UTF-8"},
      {"oversize upload", std::string(9u << 20, 'a'), 413, "larger than 8 MB"},
  };
  size_t before = skills().size();
  for (const auto& c : cases) {
    // Preview and import must refuse alike. Import runs in overwrite mode, so a conflict cannot be
    // what stops it, and the count after the loop shows that nothing was added.
    for (const char* path : {"/api/v1/admin/skills/import/preview", "/api/v1/admin/skills/import?on_conflict=overwrite"}) {
      auto r = upload(path, c.bytes, "package.zip");
      ASSERT_TRUE(r) << c.what;
      EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
      EXPECT_NE(body(r)["detail"].get<std::string>().find(c.message), std::string::npos) << c.what << ": " << r->body;
    }
  }
  EXPECT_EQ(skills().size(), before);
}

TEST_F(SkillsAdminTest, ResetRestoresTheFactoryCopyAndBuiltInsStay) {
  json factory = skill("skill-policy-advisor");
  ASSERT_EQ(factory["source"], "builtin");
  ASSERT_EQ(patch("/api/v1/admin/skills/skill-policy-advisor",
                  {{"name", "Edited"}, {"description", "x"}, {"icon", "Braces"}, {"system_prompt", "edited"},
                   {"tool_names", {"python_run"}}, {"enabled", false}}, admin_)->status, 200);
  EXPECT_EQ(skill("skill-policy-advisor")["name"], "Edited");
  ASSERT_EQ(post("/api/v1/admin/skills/skill-policy-advisor/reset", json::object(), admin_)->status, 204);
  json after = skill("skill-policy-advisor");
  // The shipped texts come back; whether people may use it stays the administrators' choice.
  EXPECT_EQ(after["enabled"], false);
  // Reset left the switch off, so it is set back by hand here; after that, the whole record must
  // equal the one saved before the edit.
  after["enabled"] = true;
  EXPECT_EQ(after, factory);

  // The two kinds of skill mirror each other: a built-in can be reset but not deleted, and a
  // custom one has no shipped copy to go back to. Both refusals are 409.
  auto refused = del("/api/v1/admin/skills/skill-policy-advisor", admin_);
  EXPECT_EQ(refused->status, 409);
  json custom = create({{"name", "Mine"}});
  EXPECT_EQ(post("/api/v1/admin/skills/" + custom["id"].get<std::string>() + "/reset", json::object(), admin_)->status, 409);
}

TEST_F(SkillsAdminTest, RoleGrantsStillDecideWhoUsesASkill) {
  std::string analyst = login("analyst");
  json made = create({{"name", "Secret desk"}, {"tool_names", {"kb_search"}}});
  std::string id = made["id"];
  auto visible = [&] {
    json listed = body(get("/api/v1/skills", analyst))["items"];
    for (const auto& s : listed)
      if (s["id"] == id) return true;
    return false;
  };
  // Creating an enabled skill grants it to nobody: the analyst neither sees it nor can start a
  // conversation with it until the role lists its id.
  EXPECT_FALSE(visible());
  EXPECT_EQ(post("/api/v1/conversations", {{"skill_id", id}}, analyst)->status, 422);

  json role_list = body(get("/api/v1/admin/roles", admin_))["items"];
  json analyst_role;
  for (const auto& r : role_list)
    if (r["id"] == "role-analyst") analyst_role = r;
  // The role is sent back whole with one id added, so its other grants stay as they were; the id
  // is taken out of the body because the path already names the role.
  analyst_role["skill_ids"].push_back(id);
  analyst_role.erase("id");
  ASSERT_EQ(patch("/api/v1/admin/roles/role-analyst", analyst_role, admin_)->status, 200);
  EXPECT_TRUE(visible());
  auto conv = post("/api/v1/conversations", {{"skill_id", id}}, analyst);
  ASSERT_EQ(conv->status, 201);
  // A conversation that picks no model answers with the skill's default model.
  made["default_model"] = "vesk-small";
  ASSERT_EQ(patch("/api/v1/admin/skills/" + id, made, admin_)->status, 200);
  std::string model;
  // message_start names the model that answers. Neither the conversation nor the message picks
  // one, so it has to come from the skill.
  for (const auto& e : chat({{"conversation_id", body(conv)["id"]}, {"content", "hello"}}, analyst))
    if (e.name == "message_start") model = e.data["model"];
  EXPECT_EQ(model, "vesk-small");

  // The role still holds the grant here, so this shows that disabling a skill hides it even from
  // people who were granted it.
  made["enabled"] = false;
  ASSERT_EQ(patch("/api/v1/admin/skills/" + id, made, admin_)->status, 200);
  EXPECT_FALSE(visible());

  ASSERT_EQ(del("/api/v1/admin/skills/" + id, admin_)->status, 204);
  // Deleting the skill must also take its id out of the roles, or they would keep pointing at a
  // skill that is gone.
  json roles = body(get("/api/v1/admin/roles", admin_))["items"];
  for (const auto& r : roles)
    EXPECT_EQ(std::count(r["skill_ids"].begin(), r["skill_ids"].end(), json(id)), 0) << r["id"];
  EXPECT_EQ(get("/api/v1/admin/skills", analyst)->status, 403);
}

TEST_F(SkillsAdminTest, FormIsCheckedAndOneSkillIsTheDefault) {
  // A name of nothing but spaces counts as missing; unknown tools and knowledge bases are refused
  // as well. An import is more lenient and only warns about an unknown tool.
  EXPECT_EQ(post("/api/v1/admin/skills", {{"name", "  "}}, admin_)->status, 422);
  EXPECT_EQ(post("/api/v1/admin/skills", {{"name", "X"}, {"tool_names", {"teleport"}}}, admin_)->status, 422);
  EXPECT_EQ(post("/api/v1/admin/skills", {{"name", "X"}, {"kb_ids", {"kb-missing"}}}, admin_)->status, 422);
  json a = create({{"name", "Same name"}, {"is_default", true}});
  json b = create({{"name", "Same name"}});
  // The slug is made from the name, and a taken one gets a number: the second "Same name" becomes
  // same-name-2.
  EXPECT_EQ(a["slug"], "same-name");
  EXPECT_EQ(b["slug"], "same-name-2");
  int defaults = 0;
  for (const auto& s : skills()) defaults += s["is_default"] == true;
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(skill(a["id"])["is_default"], true);
  EXPECT_EQ(get("/api/v1/admin/skills/skill-translator/export?mode=raw", admin_)->status, 422);
  // One unknown id fails the whole export, so the caller never gets an archive that silently lacks
  // a skill.
  EXPECT_EQ(get("/api/v1/admin/skills/export?ids=skill-translator,nope", admin_)->status, 404);
}

TEST(SkillPackage, ReadsHandWrittenFrontMatter) {
  // Packs in what editors and people produce: a byte order mark, CRLF line ends, a comment line, a
  // doubled quote inside single quotes, a comma list under "allowed-tools" and "no" for false.
  auto p = skills::parse_skill_md(
      "\xEF\xBB\xBF---\r\n# written by hand\r\nname: 'It''s mine'\r\ndescription: plain text # trailing comment\r\n"
      "allowed-tools: kb_search, web_search\r\nabout: |\r\n  Line one\r\n\r\n  Line two\r\nenabled: no\r\n"
      "colour: blue\r\n---\r\nBody\r\n");
  EXPECT_EQ(p.doc.name, "It's mine");
  EXPECT_EQ(p.doc.description, "plain text");
  EXPECT_EQ(p.doc.tools, (std::vector<std::string>{"kb_search", "web_search"}));
  // The block loses its two-space indent and its carriage returns but keeps the blank line between
  // its lines.
  EXPECT_EQ(p.doc.about, "Line one\n\nLine two\n");
  EXPECT_EQ(p.doc.enabled, false);
  EXPECT_EQ(p.doc.instructions, "Body");
  EXPECT_EQ(p.warnings.size(), 1u);  // "colour" is not a field of a skill

  // In order: an indented line under a plain value, a repeated key, a list inside a list, a quote
  // left open, and a line without a colon. These throw, whereas an unknown key only warns.
  for (const char* bad : {"---\nname: X\n  indented: y\n---\n", "---\nname: X\nname: Y\n---\n",
                          "---\nname: X\ntools: [a, [b]]\n---\n", "---\nname: \"open\n---\n", "---\nname X\n---\n"}) {
    EXPECT_THROW(skills::parse_skill_md(bad), skills::PackageError) << bad;
  }
}

// A file read and written out again reads back as it was first read (found by fuzzing: carriage
// returns before a line end, or at the end of the file, were taken off one at each reading).
TEST(SkillPackage, WhatIsReadWritesOutAndReadsBackTheSame) {
  for (std::string file : {std::string("---\nname: A\n---\n\nends in a return\x0b\r"), std::string("---\nname: B\n---\nx\r\r"),
                           std::string("---\nname: C\n---\na\r\r\r\nb\rc\n"),
                           std::string("---\r\nname: D\r\n---\r\n\r\nline\r\n\r\n"),
                           std::string("---\nname: \"E\\u0000\\b\"\n---\n\ncontrol \x01\x7f\0 bytes\n", 45)}) {
    SCOPED_TRACE(file);
    auto first = skills::parse_skill_md(file);
    auto again = skills::parse_skill_md(skills::write_skill_md(first.doc, skills::ExportMode::Full));
    // Compared with the first reading and not with the file's bytes, because reading may already
    // normalize line ends and outer blank lines.
    EXPECT_EQ(again.doc.name, first.doc.name);
    EXPECT_EQ(again.doc.instructions, first.doc.instructions);
  }
}

}  // namespace
}  // namespace vesk::test
