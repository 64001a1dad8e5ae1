// Projects over HTTP: who may see and change them, their file trees, deletion, and what a conversation
// filed in one gets from it (instructions and searchable files).
#include <functional>

#include "fake_openai.h"
#include "harness.h"

namespace vesk::test {
namespace {

// One file to send. The path may contain folders, as in "q1/summary.md", and the server creates
// those.
struct Upload {
  std::string path;
  std::string bytes;
};

class ProjectsTest : public ServerTest {
 protected:
  // The base setup comes first because the database and the logins depend on it. The added user
  // takes its role and password hash from the newhire row, so the two differ in department and
  // identity but not in rights or password.
  void SetUp() override {
    ServerTest::SetUp();
    // A second member of the risk department, and an outsider from operations (no forced change pending).
    services().db.exec("INSERT INTO users (id, username, display_name, email, role_id, department_id, password_hash, "
                       "must_change_password, created_at) SELECT 'user-risky', 'risky', 'Rita Risky', 'risky@example.org', "
                       "role_id, 'dept-risk', password_hash, 0, created_at FROM users WHERE id = 'user-newhire'");
    // The copied user was inserted with this flag already 0, so only the original row still needs
    // it cleared.
    services().db.exec("UPDATE users SET must_change_password = 0 WHERE id = 'user-newhire'");
    owner_ = login("analyst");
    member_ = login("risky");
    outsider_ = login("newhire");
    admin_ = login("admin");
  }

  // A project of the analyst's, shared with the risk department by an administrator's choice.
  std::string shared_project() {
    // Written straight to the database because the analyst is refused with 403 when choosing a
    // department over HTTP. The id is fixed, so a test calls this once.
    services().db.exec("INSERT INTO projects (id, owner_id, name, is_shared, department_id, created_at, updated_at) "
                       "VALUES ('proj-t', 'user-analyst', 'Team project', 1, 'dept-risk', '2026-01-01', '2026-01-01')");
    return "proj-t";
  }

  httplib::Result upload(const std::string& project, const std::vector<Upload>& files, const std::string& token,
                         const std::string& root = "") {
    httplib::MultipartFormDataItems form;
    // Each file adds a files[] part and then a paths[] part, so the two lists stay in step and the
    // nth path belongs to the nth file.
    for (const auto& f : files) {
      // The part's filename is the last segment: in "q1/summary.md" the slash is at 2, so the name
      // starts at 3. Without a slash, npos + 1 wraps to 0 and the whole path is kept.
      form.push_back({"files[]", f.bytes, f.path.substr(f.path.find_last_of('/') + 1), "application/octet-stream"});
      form.push_back({"paths[]", f.path, "", ""});
    }
    // Left out when empty, in which case the files go in relative to the project's root.
    if (!root.empty()) form.push_back({"root_folder_id", root, "", ""});
    return client_->Post("/api/v1/projects/" + project + "/files", auth(token), form);
  }

  // Waits until no file of the project is on its way.
  void settled(const std::string& project) {
    // 3000 rounds of 10 ms give processing about 30 seconds before the wait counts as failed.
    for (int round = 0; round < 3000; ++round) {
      // Any status outside these three ends the wait, so returning does not mean that the files
      // are ready. Tests that need this check it themselves. COUNT(*) yields a row even when
      // nothing matches, so the result can be dereferenced.
      auto busy = services().db.one("SELECT COUNT(*) AS n FROM stored_files WHERE project_id = ? AND status IN "
                                    "('queued', 'parsing', 'embedding')", {project});
      if ((*busy)["n"] == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "project files never reached a final status";
  }

  std::string folder_id(const std::string& project, const std::string& name, const std::string& token) {
    // The items are copied into a local before the loop. Iterating over body(...)["items"]
    // directly would refer into a temporary that may already be gone. The list covers nested
    // folders too, so the first folder with this name wins, whatever its parent.
    json folders = body(get("/api/v1/projects/" + project + "/folders", token))["items"];
    for (const auto& f : folders)
      if (f["name"] == name) return f["id"];
    // An empty id stands for "not found"; a caller that passes it on would be asking about
    // something else, so check it where the folder might be missing.
    return "";
  }

  std::vector<std::string> listed(const std::string& token) {
    std::vector<std::string> ids;
    json items = body(get("/api/v1/projects", token))["items"];
    for (const auto& p : items) ids.push_back(p["id"]);
    return ids;
  }

  // Joins the pieces of a streamed answer, since a phrase a test looks for may be spread over
  // several text_delta events.
  std::string answer_text(const std::vector<SseEvent>& events) {
    std::string text;
    for (const auto& e : events)
      if (e.name == "text_delta") text += e.data["delta"].get<std::string>();
    return text;
  }

  // Login tokens, not user ids. They are issued once in SetUp and stay in use when a test later
  // changes the user's department.
  std::string owner_, member_, outsider_, admin_;
};

TEST_F(ProjectsTest, EveryCallChecksWhoSeesTheProject) {
  std::string p = shared_project();
  std::string base = "/api/v1/projects/" + p;
  ASSERT_EQ(upload(p, {{"notes.md", "# Notes\n\nLiquidity buffers are reviewed monthly.\n"}}, owner_)->status, 200);
  // The test reads the id from the database; the project holds exactly one file at this point.
  std::string file = (*services().db.one("SELECT id FROM stored_files WHERE project_id = ?", {p}))["id"];
  ASSERT_EQ(post(base + "/folders", {{"name", "Drafts"}, {"parent_id", nullptr}}, owner_)->status, 201);
  std::string folder = folder_id(p, "Drafts", owner_);

  // One request to try as different users. `run` sends it with the given token and returns the
  // HTTP status, so one loop can judge them all.
  struct Call {
    const char* what;
    std::function<int(const std::string& token)> run;
  };
  // Gives each created or renamed item a fresh name, so no call can fail over a duplicate. The
  // owner's round uses F1, D2 and more-3.txt, the member's F4, D5 and more-6.txt.
  int n = 0;
  // The lambdas capture by reference, so they must run while the ids above are in scope. The calls
  // run in this order for each user; renaming does not disturb the later move because that goes by
  // id.
  const std::vector<Call> calls = {
      {"get", [&](auto& t) { return get(base, t)->status; }},
      {"instructions", [&](auto& t) { return patch(base, {{"instructions", "Be brief."}}, t)->status; }},
      {"folders", [&](auto& t) { return get(base + "/folders", t)->status; }},
      {"root files", [&](auto& t) { return get(base + "/files", t)->status; }},
      {"folder files", [&](auto& t) { return get(base + "/files?folder_id=" + folder, t)->status; }},
      {"create folder", [&](auto& t) {
         return post(base + "/folders", {{"name", "F" + std::to_string(++n)}, {"parent_id", nullptr}}, t)->status; }},
      {"rename folder", [&](auto& t) { return patch(base + "/folders/" + folder, {{"name", "D" + std::to_string(++n)}}, t)->status; }},
      {"move", [&](auto& t) {
         // The file is already in this folder when the member's turn comes, so moving it to where
         // it is must succeed as well.
         return post(base + "/move", {{"folder_ids", json::array()}, {"file_ids", {file}}, {"target_folder_id", folder}}, t)->status; }},
      {"upload", [&](auto& t) { return upload(p, {{"more-" + std::to_string(++n) + ".txt", "more text"}}, t)->status; }},
      {"start a conversation", [&](auto& t) { return post("/api/v1/conversations", {{"project_id", p}}, t)->status; }},
  };
  struct Who {
    const char* name;
    std::string token;
    bool sees;
  };
  // The administrator is expected to see nothing: the role alone opens no project that belongs to
  // someone else and is shared with another department.
  for (const Who& who : {Who{"owner", owner_, true}, Who{"member", member_, true}, Who{"outsider", outsider_, false},
                         Who{"administrator", admin_, false}}) {
    for (const auto& call : calls) {
      int status = call.run(who.token);
      // Any 2xx will do, because reads and creations answer with different codes. Refusals have to
      // be exactly 404, so they look like a project that does not exist.
      if (who.sees) EXPECT_TRUE(status >= 200 && status < 300) << who.name << " " << call.what << ": " << status;
      else EXPECT_EQ(status, 404) << who.name << " " << call.what;
    }
    // The list has to agree with the single calls: a project that cannot be opened must not show
    // up by name either.
    auto ids = listed(who.token);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), p) != ids.end(), who.sees) << who.name;
  }

  // Outsiders cannot delete files or folders either, and nothing of theirs changed the project.
  EXPECT_EQ(del(base + "/files/" + file, outsider_)->status, 404);
  EXPECT_EQ(del(base + "/folders/" + folder + "?mode=cascade", admin_)->status, 404);
  EXPECT_EQ(body(get(base, owner_))["instructions"], "Be brief.");

  // Deleting takes the owner: a member is refused, outsiders do not learn it exists.
  EXPECT_EQ(del(base, member_)->status, 403);
  EXPECT_EQ(del(base, outsider_)->status, 404);
  EXPECT_EQ(del(base, admin_)->status, 404);
  // A member may delete single files though not the project. The owner's delete comes last because
  // it takes the project away from everyone.
  EXPECT_EQ(del(base + "/files/" + file, member_)->status, 200);
  EXPECT_EQ(del(base, owner_)->status, 200);
  EXPECT_EQ(get(base, owner_)->status, 404);
}

TEST_F(ProjectsTest, PersonalProjectsStayWithTheirOwnerAndOnlyAdministratorsShare) {
  // Surrounding blanks are sent on purpose; the stored name and description come back trimmed.
  auto created = post("/api/v1/projects", {{"name", "  Mine  "}, {"description", " Private notes "}}, owner_);
  ASSERT_EQ(created->status, 201) << created->body;
  json mine = body(created);
  EXPECT_EQ(mine["name"], "Mine");
  EXPECT_EQ(mine["description"], "Private notes");
  EXPECT_EQ(mine["is_shared"], false);
  EXPECT_TRUE(mine["department_id"].is_null());
  EXPECT_EQ(mine["files"], json::array());
  std::string id = mine["id"];
  EXPECT_EQ(get("/api/v1/projects/" + id, member_)->status, 404);  // same department, still personal
  auto ids = listed(member_);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end());

  // Refusals: a blank name, a non-administrator choosing a department, an unknown department.
  EXPECT_EQ(post("/api/v1/projects", {{"name", "   "}}, owner_)->status, 422);
  // A name of the wrong type is answered as invalid input.
  EXPECT_EQ(post("/api/v1/projects", {{"name", 7}}, owner_)->status, 422);
  EXPECT_EQ(post("/api/v1/projects", {{"name", "Team"}, {"department_id", "dept-risk"}}, owner_)->status, 403);
  // The administrator may choose a department, so the refusal is 422 for the unknown id and not
  // the 403 that the analyst gets above.
  EXPECT_EQ(post("/api/v1/projects", {{"name", "Team"}, {"department_id", "dept-nowhere"}}, admin_)->status, 422);

  // An administrator shares with a department they are not in: its members see it, they keep it too.
  auto shared = post("/api/v1/projects", {{"name", "Risk rollout"}, {"department_id", "dept-risk"}}, admin_);
  ASSERT_EQ(shared->status, 201);
  std::string team = body(shared)["id"];
  EXPECT_EQ(body(shared)["is_shared"], true);
  EXPECT_EQ(body(get("/api/v1/projects/" + team, member_))["department_id"], "dept-risk");
  EXPECT_EQ(get("/api/v1/projects/" + team, outsider_)->status, 404);
  // The administrator sees this one as its creator, although the role gave no view of the
  // analyst's project in the previous test.
  EXPECT_EQ(get("/api/v1/projects/" + team, admin_)->status, 200);
}

TEST_F(ProjectsTest, UploadsLandInFoldersAndFolderDeletesCountFiles) {
  std::string p = shared_project();
  std::string base = "/api/v1/projects/" + p;
  ASSERT_EQ(post(base + "/folders", {{"name", "Reports"}, {"parent_id", nullptr}}, owner_)->status, 201);
  std::string reports = folder_id(p, "Reports", owner_);
  // The paths are relative to Reports: the first two files share a new folder q1 below it, and
  // cover.txt lands in Reports itself.
  auto r = upload(p, {{"q1/summary.md", "# Q1\n\nCapital ratios held steady.\n"}, {"q1/detail.txt", "Detail of the first quarter."},
                      {"cover.txt", "Cover page"}},
                  member_, reports);
  ASSERT_EQ(r->status, 200) << r->body;
  // Uploading returns before processing ends, so the "ready" checks below have to wait for it.
  settled(p);
  std::string q1 = folder_id(p, "q1", owner_);
  ASSERT_FALSE(q1.empty());

  // The root's list is asked for without folder_id and holds none of them.
  EXPECT_EQ(body(get(base + "/files", owner_))["items"], json::array());
  // A folder's list holds only its own files, so the two in q1 do not appear here.
  json in_reports = body(get(base + "/files?folder_id=" + reports, owner_))["items"];
  ASSERT_EQ(in_reports.size(), 1u);
  EXPECT_EQ(in_reports[0]["filename"], "cover.txt");
  EXPECT_EQ(in_reports[0]["project_id"], p);
  json in_q1 = body(get(base + "/files?folder_id=" + q1, owner_))["items"];
  ASSERT_EQ(in_q1.size(), 2u);
  for (const auto& f : in_q1) {
    EXPECT_EQ(f["status"], "ready") << f.dump();
    EXPECT_EQ(f["folder_id"], q1);
  }
  json listed_folders = body(get(base + "/folders", owner_))["items"];
  for (const auto& f : listed_folders) {
    if (f["id"] == reports) {
      // file_count is the folder's own files, here cover.txt. total_file_count adds those below
      // it: 1 + 2 in q1 = 3.
      EXPECT_EQ(f["file_count"], 1);
      EXPECT_EQ(f["total_file_count"], 3);
    }
  }
  json project = body(get(base, owner_));
  EXPECT_EQ(project["file_count"], 3);
  EXPECT_EQ(project["files"].size(), 3u);

  // Reparent moves q1's files up into Reports; cascade then removes Reports with all three.
  auto reparent = del(base + "/folders/" + q1 + "?mode=reparent", owner_);
  ASSERT_EQ(reparent->status, 200) << reparent->body;
  // q1 had no subfolders, so only its two files move up.
  EXPECT_EQ(body(reparent), (json{{"moved_folders", 0}, {"moved_files", 2}}));
  auto cascade = del(base + "/folders/" + reports + "?mode=cascade", owner_);
  ASSERT_EQ(cascade->status, 200);
  // By now Reports holds cover.txt and the two files moved up, which makes 3. Only one folder is
  // left to delete, because q1 went with the reparent step.
  EXPECT_EQ(body(cascade), (json{{"deleted_folders", 1}, {"deleted_files", 3}}));
  EXPECT_EQ(body(get(base, owner_))["file_count"], 0);
  EXPECT_EQ(del(base + "/folders/" + reports + "?mode=cascade", owner_)->status, 404);
  // Reports is already gone, yet this is 422 and not 404: the mode is checked before the folder is
  // looked up.
  EXPECT_EQ(del(base + "/folders/" + reports + "?mode=sideways", owner_)->status, 422);
  EXPECT_EQ(del(base + "/files/pf-nothing", owner_)->status, 404);
}

TEST_F(ProjectsTest, DeletingKeepsConversationsUnfiledAndRemovesFilesAndPassages) {
  std::string p = shared_project();
  // The path creates a folder too, so the later check that no project folders remain has something
  // to prove.
  ASSERT_EQ(upload(p, {{"plan/rollout.md", "# Rollout\n\nThe collateral haircut table is updated in March.\n"}}, owner_)->status, 200);
  // Passages are written during processing, so they have to be there before the project is deleted
  // for their removal to be tested.
  settled(p);
  // Started by the member while the owner deletes, so the deletion has to unfile other people's
  // conversations as well.
  auto conv = post("/api/v1/conversations", {{"project_id", p}}, member_);
  ASSERT_EQ(conv->status, 201);
  std::string conv_id = body(conv)["id"];
  auto files = services().db.query("SELECT id FROM stored_files WHERE project_id = ?", {p});
  ASSERT_EQ(files.size(), 1u);
  std::string file = files[0]["id"];
  // Without this, a count of 0 after the deletion could simply mean that no passages were ever
  // stored.
  ASSERT_GT((*services().db.one("SELECT COUNT(*) AS n FROM chunks WHERE file_id = ?", {file}))["n"].get<int>(), 0);

  ASSERT_EQ(del("/api/v1/projects/" + p, owner_)->status, 200);
  json kept = body(get("/api/v1/conversations/" + conv_id, member_));
  EXPECT_TRUE(kept["project_id"].is_null());
  EXPECT_EQ((*services().db.one("SELECT COUNT(*) AS n FROM stored_files WHERE id = ?", {file}))["n"], 0);
  EXPECT_EQ((*services().db.one("SELECT COUNT(*) AS n FROM chunks WHERE file_id = ?", {file}))["n"], 0);
  EXPECT_EQ((*services().db.one("SELECT COUNT(*) AS n FROM project_folders WHERE project_id = ?", {p}))["n"], 0);
  // The full-text index is a table of its own and is checked separately. The search covers the
  // whole index, so the word must not occur in any other indexed text.
  EXPECT_EQ((*services().db.one("SELECT COUNT(*) AS n FROM chunks_fts WHERE chunks_fts MATCH 'haircut'"))["n"], 0);
  // The conversation goes on, now without the project.
  auto events = chat({{"conversation_id", conv_id}, {"content", "What about the haircut table?"}}, member_);
  EXPECT_EQ(answer_text(events).find("project instructions"), std::string::npos);
  for (const auto& e : events) EXPECT_NE(e.name, "error") << e.data.dump();
}

TEST_F(ProjectsTest, ChatsInAProjectGetItsInstructionsAndCiteItsFiles) {
  std::string p = shared_project();
  ASSERT_EQ(patch("/api/v1/projects/" + p, {{"instructions", "  Answer in two bullet points.\n  "}}, owner_)->status, 200);
  // Read back as the member: the blanks and the newline around the text are gone, and this trimmed
  // form is what the answer below repeats.
  EXPECT_EQ(body(get("/api/v1/projects/" + p, member_))["instructions"], "Answer in two bullet points.");
  ASSERT_EQ(upload(p, {{"limits.md", "# Limits\n\nThe overdraft ceiling for retail desks is forty thousand.\n"}}, owner_)->status, 200);
  // The file has to be processed before the question is asked, or the search could not find it.
  settled(p);

  std::string conv = body(post("/api/v1/conversations", {{"project_id", p}}, member_))["id"];
  auto events = chat({{"conversation_id", conv}, {"content", "What is the overdraft ceiling?"}}, member_);
  EXPECT_NE(answer_text(events).find("Following the project instructions: Answer in two bullet points."), std::string::npos)
      << answer_text(events);
  // Collects over all sources events, so the file may be cited in any of them, next to others.
  bool cited = false;
  for (const auto& e : events)
    if (e.name == "sources")
      for (const auto& src : e.data["items"]) cited = cited || src["filename"] == "limits.md";
  EXPECT_TRUE(cited);

  // Someone who leaves the department keeps the conversation but no longer gets the project in answers.
  services().db.exec("UPDATE users SET department_id = 'dept-ops' WHERE id = 'user-risky'");
  // Same token and same conversation as before; only the user's row has changed. The project's
  // part in an answer is therefore decided by the current department for each message, not when
  // the conversation is created.
  auto after = chat({{"conversation_id", conv}, {"content", "What is the overdraft ceiling?"}}, member_);
  EXPECT_EQ(answer_text(after).find("project instructions"), std::string::npos);
  // A sources event is not required here; if one comes, it must not name the project's file.
  for (const auto& e : after)
    if (e.name == "sources")
      for (const auto& src : e.data["items"]) EXPECT_NE(src["filename"], "limits.md");
}

TEST_F(ProjectsTest, AConfiguredModelIsSentTheProjectInstructionsAndItsSearchTool) {
  // Stands in for a model endpoint and records what it is sent. It has to live as long as the
  // chats below, since the server calls it for them.
  FakeOpenAi fake;
  auto ep = post("/api/v1/admin/endpoints", {{"name", "gpu-fake"}, {"base_url", fake.base_url()}}, admin_);
  ASSERT_EQ(ep->status, 201) << ep->body;
  // The endpoint is probed and granted before its model is made the default, so the member's chats
  // can use it.
  probe_and_grant(admin_, body(ep)["id"]);
  ASSERT_EQ(patch("/api/v1/admin/settings", {{"default_model", "fake-chat"}}, admin_)->status, 200);
  std::string p = shared_project();
  ASSERT_EQ(patch("/api/v1/projects/" + p, {{"instructions", "Answer in two bullet points."}}, owner_)->status, 200);
  std::string conv = body(post("/api/v1/conversations", {{"project_id", p}}, member_))["id"];

  // What the endpoint was last sent: its system text, and the names of the tools offered.
  auto last_request = [&]() {
    auto sent = fake.chat_requests();
    // A fatal assertion cannot be used in a function that returns a value. This one only records
    // the failure, and the empty object below then yields no system text and no tools.
    EXPECT_FALSE(sent.empty());
    json request = sent.empty() ? json::object() : sent.back();
    // The system text is expected in the first message; a request without messages gives an empty
    // text.
    std::string system = request.contains("messages") ? request["messages"][0].value("content", "") : "";
    std::vector<std::string> tools;
    for (const auto& t : request.value("tools", json::array())) tools.push_back(t["function"]["name"]);
    return std::make_pair(system, tools);
  };
  auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };

  chat({{"conversation_id", conv}, {"content", "Hello there"}}, member_);
  auto [system, tools] = last_request();
  EXPECT_NE(system.find("Instructions of this project:\nAnswer in two bullet points."), std::string::npos) << system;
  // The instructions and the search tool are separate ways for a project to reach the model, so
  // both are checked here and again after the department change.
  EXPECT_TRUE(has(tools, "project_search"));

  services().db.exec("UPDATE users SET department_id = 'dept-ops' WHERE id = 'user-risky'");
  chat({{"conversation_id", conv}, {"content", "Hello again"}}, member_);
  auto [after_system, after_tools] = last_request();
  // Failing prints the system text. The earlier check found this same heading, so its absence now
  // comes from the department change and not from different wording.
  EXPECT_EQ(after_system.find("Instructions of this project"), std::string::npos) << after_system;
  EXPECT_FALSE(has(after_tools, "project_search"));
}

}  // namespace
}  // namespace vesk::test
