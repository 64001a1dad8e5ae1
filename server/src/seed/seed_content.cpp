/*
 * Writes the demo's knowledge base, projects, folders, files, artifacts and conversations. The
 * conversation conv-samples is put together by hand: its files and artifacts are stored first,
 * their references are collected as JSON, and the two messages are inserted last. The other four
 * go through ask, which stores a question and has the scripted model answer it. The users, the
 * dept-risk department and a self-hosted endpoint have to be in the database before seed_content
 * runs.
 */
#include "seed/seed_content.h"

#include "admin/endpoints.h"
#include "chat/chat_service.h"
#include "chat/conversations.h"
#include "core/crypto.h"
#include "chat/demo_model.h"
#include "files/samples.h"
#include "core/services.h"
#include "files/store.h"

namespace vesk {
namespace {

// Both timestamps are equal at the start. A null project is turned into an empty SqlValue. The
// title may be empty, in which case seed_content fills it in at its end.
void conversation(Services& s, const char* id, const char* user, const char* title, const char* project) {
  std::string now = s.now_iso();
  s.db.exec("INSERT INTO conversations (id, user_id, title, project_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
            {id, user, title, project ? SqlValue(project) : SqlValue(), now, now});
}

// The demo's endpoint, which wrote the seeded answers (its models are discovered only once the server listens).
UpstreamTarget demo_endpoint(Services& s) {
  // At least one endpoint with self_hosted = 1 must exist, because the row is dereferenced
  // directly. If there are several, the earliest created is used.
  return endpoint_target(s, *s.db.one("SELECT * FROM endpoints WHERE self_hosted = 1 ORDER BY created_at LIMIT 1"));
}

// Stores the question as a user message and then runs the scripted answer for it. The conversation
// has to exist already, and user should be its owner, since the job carries both ids separately.
void ask(Services& s, const char* conv, const char* user, const std::string& question, const json& attachments = json::array(),
         std::optional<std::string> skill = std::nullopt) {
  s.db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at, attachments) VALUES (?, ?, ?, 'user', ?, ?, ?)",
            {new_id("m"), conv, next_seq(s, conv), question, s.now_iso(), attachments.dump()});
  // The job repeats the question and attachments just stored in the row, so the two have to be
  // kept the same.
  ChatJob job;
  job.user_id = user;
  job.conversation_id = conv;
  job.question = question;
  job.attachments = attachments;
  job.skill_id = std::move(skill);
  job.model = {{"id", "vesk-large"}};
  job.started_ms = s.now();
  produce_scripted_answer(s, job, nullptr, demo_endpoint(s));
}

}  // namespace

void seed_content(Services& s) {
  // This one timestamp is shared by the rows inserted directly below, while conversation and ask
  // read the clock themselves.
  std::string now = s.now_iso();
  // department_ids is a JSON array held as text, here naming only dept-risk, the department of the
  // seeded analyst.
  s.db.exec("INSERT INTO kbs (id, name, description, status, department_ids, embedding_model, created_at) VALUES "
            "('kb-policies', 'Bank policies', 'Internal policies, procedures and regulation summaries.', 'ready', "
            "'[\"dept-risk\"]', 'bge-m3', ?)", {now});
  s.db.exec("INSERT INTO kb_folders (id, kb_id, parent_id, name) VALUES ('kbf-regulation', 'kb-policies', NULL, 'Regulation')");
  // The only shared project of the three: is_shared is 1 and dept-risk is set. The two that follow
  // have is_shared 0 and no department.
  s.db.exec("INSERT INTO projects (id, owner_id, name, description, instructions, is_shared, department_id, created_at, updated_at) "
            "VALUES ('proj-basel', 'user-analyst', 'Basel III Rollout', 'Gap analysis and rollout plan for Basel III.', "
            "'Answer from the project files first and cite them.', 1, 'dept-risk', ?, ?)", {now, now});
  s.db.exec("INSERT INTO projects (id, owner_id, name, description, instructions, is_shared, department_id, created_at, updated_at) "
            "VALUES ('proj-onboarding', 'user-analyst', 'Onboarding handbook', '', '', 0, NULL, ?, ?)", {now, now});
  s.db.exec("INSERT INTO projects (id, owner_id, name, description, instructions, is_shared, department_id, created_at, updated_at) "
            "VALUES ('proj-rollout', 'user-admin', 'Workspace rollout', 'Plan for bringing the workspace to every department.', "
            "'', 0, NULL, ?, ?)", {now, now});
  s.db.exec("INSERT INTO project_folders (id, project_id, parent_id, name) VALUES ('pfo-drafts', 'proj-basel', NULL, 'Drafts')");

  // The conversation that holds the sample attachments, generated files and artifacts.
  conversation(s, "conv-samples", "user-analyst", "Sample files of every kind", nullptr);
  // The message ids are made before the messages exist, because the files and artifacts stored
  // below refer to them. The rows themselves can only be written once refs and tool_calls are
  // complete.
  std::string user_msg = new_id("m"), answer_msg = new_id("m");
  // refs becomes the attachments of the user message, files the result of the file_create call in
  // the answer.
  json refs = json::array(), files = json::array();
  // Each sample is stored four times, once per source, with an id made from a prefix and its key:
  // the key pdf gives doc-pdf, pf-pdf, att-pdf and file-pdf. Keys must therefore be distinct among
  // the samples.
  for (const auto& f : sample_files()) {
    // The folder id and the "Regulation/" path prefix both depend on this flag, so that they agree
    // for the two samples placed in the folder.
    bool in_folder = f.key == "pdf" || f.key == "xlsx";
    // The values are positional and many are std::nullopt, so a swapped pair would still compile.
    // Check the order against the declaration when changing one of these calls.
    store_file(s, {"documents", f.filename, "", f.bytes, std::nullopt, std::nullopt, std::nullopt, std::string("kb-policies"),
                   std::nullopt, in_folder ? std::optional<std::string>("kbf-regulation") : std::nullopt,
                   in_folder ? "Regulation/" + f.filename : f.filename, "doc-" + f.key});
    // Only the markdown sample goes into the Drafts folder, and its path stays the bare filename.
    store_file(s, {"project-files", f.filename, "", f.bytes, std::string("user-analyst"), std::nullopt, std::nullopt, std::nullopt,
                   std::string("proj-basel"), f.key == "markdown" ? std::optional<std::string>("pfo-drafts") : std::nullopt,
                   f.filename, "pf-" + f.key});
    // This copy hangs on the user's message, the next one on the answer, which is what separates
    // uploaded from generated files.
    store_file(s, {"attachments", f.filename, "", f.bytes, std::string("user-analyst"), std::string("conv-samples"), user_msg,
                   std::nullopt, std::nullopt, std::nullopt, "", "att-" + f.key});
    store_file(s, {"files", f.filename, "", f.bytes, std::string("user-analyst"), std::string("conv-samples"), answer_msg,
                   std::nullopt, std::nullopt, std::nullopt, "", "file-" + f.key});
    refs.push_back({{"id", "att-" + f.key}, {"filename", f.filename}});
    files.push_back({{"id", "file-" + f.key}, {"filename", f.filename}, {"size", f.bytes.size()}});
  }
  struct A { const char* id; const char* title; const char* kind; const char* visibility; std::string content; };
  const A artifacts[] = {
      {"art-html", "Liquidity dashboard", "html", "link",
       "<!doctype html><html><head><meta charset=\"utf-8\"><title>Liquidity dashboard</title></head><body>"
       "<h1>Liquidity dashboard</h1><p id=\"v\">LCR 148%</p><script>document.getElementById('v').textContent += ' ✓';"
       "</script></body></html>"},
      {"art-markdown", "Committee briefing", "markdown", "internal",
       "# Committee briefing\n\n- LCR 148%\n- NSFR 121%\n\n| Desk | Limit |\n|---|---|\n| Treasury | 25 M |\n"},
      {"art-svg", "Approval flow", "svg", "private",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"120\"><rect x=\"10\" y=\"30\" width=\"100\" "
       "height=\"60\" rx=\"8\" fill=\"#6e8bff\"/><rect x=\"190\" y=\"30\" width=\"100\" height=\"60\" rx=\"8\" "
       "fill=\"#2fbf71\"/><path d=\"M110 60 H190\" stroke=\"#333\" stroke-width=\"3\"/></svg>"},
      {"art-text", "Plain note", "text", "private", "Remember to send the stress scenarios by Friday.\n"},
  };
  // The summary is literal text and is not counted from files, so it has to be kept in step with
  // sample_files by hand.
  json tool_calls = json::array({{{"id", "call-sample-files"}, {"name", "file_create"}, {"arguments", {{"filename", "samples"}}},
                                  {"status", "done"}, {"duration_ms", 412}, {"result", {{"files", files}}},
                                  {"result_summary", "Created 12 files"}, {"mode", "native"}}});
  for (const auto& a : artifacts) {
    // The artifact must be created before its tool call is recorded, because the call's result is
    // built from the row read back by a.id.
    create_artifact(s, {"user-analyst", a.title, a.kind, a.content, std::string("conv-samples"), answer_msg, a.id, a.visibility});
    tool_calls.push_back({{"id", std::string("call-") + a.id}, {"name", "artifact_create"},
                          {"arguments", {{"title", a.title}, {"kind", a.kind}}}, {"status", "done"}, {"duration_ms", 230},
                          {"result", artifact_reference(*s.db.one("SELECT * FROM artifacts WHERE id = ?", {a.id}), "")},
                          {"result_summary", std::string("Created ") + a.title}, {"mode", "native"}});
  }
  // The sequence numbers 1 and 2 are written out because nothing else adds messages to this
  // conversation here.
  s.db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at, attachments) VALUES (?, 'conv-samples', 1, 'user', ?, ?, ?)",
            {user_msg, "Here are files of every kind — make a copy of each and a few artifacts.", now, refs.dump()});
  // The answer links to files by filename and to the page by its artifact id, so it must follow a
  // change of either. The endpoint name is stored twice, in the usage JSON and in its own column.
  s.db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at, tool_calls, usage, model, endpoint_name) "
            "VALUES (?, 'conv-samples', 2, 'assistant', ?, ?, ?, ?, 'vesk-large', ?)",
            {answer_msg, "Done — copies of [quarterly-notes.md](quarterly-notes.md), [portfolio.xlsx](portfolio.xlsx) and the "
                         "others are attached below, with the page [Liquidity dashboard](art-html).",
             now, tool_calls.dump(), json{{"prompt_tokens", 820}, {"completion_tokens", 96}, {"tokens_per_s", 41.5},
                                          {"ttft_ms", 310}, {"endpoint_name", demo_endpoint(s).name}}.dump(),
             demo_endpoint(s).name});

  // This and the next three conversations start without a title and get one in the loop below.
  conversation(s, "conv-welcome", "user-analyst", "", nullptr);
  ask(s, "conv-welcome", "user-analyst",
      "Think step by step: search the knowledge base for the Basel III capital rules, then create a CSV file and a shareable page.");
  conversation(s, "conv-basel-gap", "user-analyst", "", "proj-basel");
  // The one call that passes a skill, with the value auto; the others leave skill_id unset.
  ask(s, "conv-basel-gap", "user-analyst", "Search the project files for the open Basel III gaps", json::array(), std::string("auto"));
  conversation(s, "conv-onboarding", "user-analyst", "", "proj-onboarding");
  ask(s, "conv-onboarding", "user-analyst", "Draft a short welcome note for new analysts");
  conversation(s, "conv-admin-setup", "user-admin", "", "proj-rollout");
  ask(s, "conv-admin-setup", "user-admin", "Calculate the average ratio with python and draw a diagram of the rollout");
  // A conversation opened above with an empty title has to be listed here, or it stays untitled.
  // conv-samples is absent because it was given its title directly.
  for (const char* id : {"conv-welcome", "conv-basel-gap", "conv-onboarding", "conv-admin-setup"}) {
    // Ordering by seq picks the first question. The row is there because ask inserted it, which
    // the dereference below relies on.
    auto first = s.db.one("SELECT content FROM messages WHERE conversation_id = ? AND role = 'user' ORDER BY seq LIMIT 1", {id});
    s.db.exec("UPDATE conversations SET title = ? WHERE id = ?", {title_from_message((*first)["content"]), id});
  }
}

}  // namespace vesk
