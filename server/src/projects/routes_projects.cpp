// Projects: shared working spaces with standing instructions, a tree of ingested files and the
// conversations filed under them. Everyone who sees a project works in it; see project_access.h.
#include <algorithm>

#include "core/crypto.h"
#include "core/records.h"
#include "core/services.h"
#include "http/fields.h"
#include "http/routes.h"
#include "ingest/space.h"
#include "projects/project_access.h"

namespace vesk {
namespace {

// These limits apply to the text as sent, before trimming, so surrounding blanks count towards
// them.
constexpr size_t kNameMax = 200;
constexpr size_t kDescriptionMax = 4000;
constexpr size_t kInstructionsMax = 20000;

// For "  a b " the first kept index is 2 and the last is 4, so three characters remain. Text of
// blanks alone gives an empty string instead of an out-of-range substr.
std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Looking up an absent key in a const json is undefined, hence the test first. An absent field and
// an explicit null look the same to the callee.
json field(const json& body, const char* name) { return body.contains(name) ? body[name] : json(nullptr); }

// A user without a department binds SQL NULL, keeping the number of parameters the same.
SqlValue dept_of(const User& u) { return u.department_id ? SqlValue(*u.department_id) : SqlValue(); }

// The project's files, in the shape the project page polls.
json project_files(Services& s, const std::string& id) {
  json files = json::array();
  for (const auto& row : s.db.query("SELECT id, project_id, folder_id, filename, mime, size_bytes, status, error, "
                                    "skip_reason, created_at FROM stored_files WHERE project_id = ? AND "
                                    "source = 'project-files' ORDER BY filename",
                                    {id}))
    files.push_back(project_file_record(row));
  return files;
}

// Looks the project up again instead of reusing a caller's row, so answers after a write show what
// was stored, and the access check runs once more.
json full_record(Services& s, const User& u, const std::string& id) {
  json p = project_record(require_project(s, u, id));
  p["files"] = project_files(s, id);
  return p;
}

// Folder lists and delete results speak of files here; the shared file space calls them documents.
json project_folder(json f) {
  f["file_count"] = f["document_count"];
  f["total_file_count"] = f["total_document_count"];
  f.erase("document_count");
  f.erase("total_document_count");
  return f;
}

json folder_delete_result(const json& r) {
  // The two ways of deleting a folder answer with different keys; the presence of deleted_folders
  // tells them apart, and only the names for files change.
  if (r.contains("deleted_folders")) return {{"deleted_folders", r["deleted_folders"]}, {"deleted_files", r["deleted_documents"]}};
  return {{"moved_folders", r["moved_folders"]}, {"moved_files", r["moved_documents"]}};
}

// A project the caller sees, as the space its files live in; 404 for everyone else, so names never leak.
FileSpace space_of(Services& s, const Ctx& c) {
  // This call is made for its check alone: it throws when the caller may not see the project. The
  // folder and file handlers get their space here first, so nothing is read or changed before
  // access is settled.
  require_project(s, c.me(), c.params[0]);
  return FileSpace::project(c.params[0]);
}

// The project list sorts by updated_at, newest first, so this moves the project to the top for
// everyone who sees it.
void touch(Services& s, const std::string& id) {
  s.db.exec("UPDATE projects SET updated_at = ? WHERE id = ?", {s.now_iso(), id});
}

}  // namespace

// The first capture group of each path is the project id, params[0]; routes with a second group
// put the folder or file id in params[1].
void register_project_routes(Router& r, Services& s) {
  const std::string one = "/api/v1/projects/([^/]+)";

  r.get("/api/v1/projects", Access::SignedIn, [&s](Ctx& c) {
    json items = json::array();
    // The count uses the same source filter as project_files, so the number in the list agrees
    // with the files shown in the project. The user and department fill the placeholders of the
    // visibility clause.
    auto rows = s.db.query(std::string("SELECT p.*, (SELECT COUNT(*) FROM stored_files f WHERE f.project_id = p.id "
                                       "AND f.source = 'project-files') AS file_count FROM projects p WHERE ") +
                               kVisibleProjects + " ORDER BY p.updated_at DESC, p.name",
                           {c.me().id, dept_of(c.me())});
    for (const auto& row : rows) items.push_back(project_record(row));
    c.send({{"items", items}});
  });

  r.post("/api/v1/projects", Access::SignedIn, [&s](Ctx& c) {
    BodyFields body(c.json_body());
    std::string name = trimmed(body.text("name", {.max_length = kNameMax}));
    std::string description = trimmed(body.optional_text("description", {.allow_blank = true, .max_length = kDescriptionMax}).value_or(""));
    std::string instructions = trimmed(body.optional_text("instructions", {.allow_blank = true, .max_length = kInstructionsMax}).value_or(""));
    auto department = body.optional_text("department_id", {.max_length = 200});
    // Without a department the project stays with its owner, and any signed-in user may create it.
    // The role is checked before the lookup, so others do not learn which department ids exist.
    if (department) {
      // Sharing reaches a whole department, so only administrators decide it.
      if (!c.me().is_admin) throw HttpError(403, "Only administrators can share a project with a department");
      if (!s.db.one("SELECT id FROM departments WHERE id = ?", {*department}))
        throw HttpError::validation("department_id", "Unknown department", *department);
    }
    std::string id = new_id("proj"), now = s.now_iso();
    // is_shared is derived from the presence of a department, so the two columns agree from the
    // start. Both timestamps take the same value.
    s.db.exec("INSERT INTO projects (id, owner_id, name, description, instructions, is_shared, department_id, created_at, updated_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {id, c.me().id, name, description, instructions, department.has_value(), department, now, now});
    c.send(full_record(s, c.me(), id), 201);
  });

  r.get(one, Access::SignedIn, [&s](Ctx& c) { c.send(full_record(s, c.me(), c.params[0])); });

  r.patch(one, Access::SignedIn, [&s](Ctx& c) {
    // Runs before the body is parsed, so a caller who cannot see the project gets the same refusal
    // whatever was sent.
    require_project(s, c.me(), c.params[0]);
    BodyFields body(c.json_body());
    auto name = body.optional_text("name", {.max_length = kNameMax});
    auto description = body.optional_text("description", {.allow_blank = true, .max_length = kDescriptionMax});
    auto instructions = body.optional_text("instructions", {.allow_blank = true, .max_length = kInstructionsMax});
    // A field left out of the request keeps its stored value, while a blank description or
    // instructions text clears it. The transaction groups the updates, so readers do not meet half
    // of a change. updated_at moves even when no field was given.
    s.db.transaction([&] {
      if (name) s.db.exec("UPDATE projects SET name = ? WHERE id = ?", {trimmed(*name), c.params[0]});
      if (description) s.db.exec("UPDATE projects SET description = ? WHERE id = ?", {trimmed(*description), c.params[0]});
      if (instructions) s.db.exec("UPDATE projects SET instructions = ? WHERE id = ?", {trimmed(*instructions), c.params[0]});
      touch(s, c.params[0]);
    });
    c.send(full_record(s, c.me(), c.params[0]));
  });

  // Its files, folders and passages go with it; conversations stay with their people, no longer filed.
  r.del(one, Access::SignedIn, [&s](Ctx& c) {
    json row = require_project(s, c.me(), c.params[0]);
    // Reached only by people who see the project, so this 403 reveals nothing new; for the rest,
    // require_project has already thrown.
    if (!may_delete_project(c.me(), row)) throw HttpError(403, "Only the project's owner can delete it");
    s.db.transaction([&] {
      // Conversations are detached and files removed before the project row goes, so none of these
      // rows points to a missing project at any step. The transaction keeps the three statements
      // together: a failure must not leave a project stripped of its files.
      s.db.exec("UPDATE conversations SET project_id = NULL WHERE project_id = ?", {c.params[0]});
      s.db.exec("DELETE FROM stored_files WHERE project_id = ? AND source = 'project-files'", {c.params[0]});
      s.db.exec("DELETE FROM projects WHERE id = ?", {c.params[0]});
    });
    c.send({{"ok", true}});
  });

  r.get(one + "/folders", Access::SignedIn, [&s](Ctx& c) {
    auto space = space_of(s, c);
    json items = json::array();
    for (const auto& f : list_folders(s, space)) items.push_back(project_folder(f));
    c.send({{"items", items}});
  });

  r.post(one + "/folders", Access::SignedIn, [&s](Ctx& c) {
    auto space = space_of(s, c);
    json body = c.json_body();
    // A request without parent_id passes null here, as does one that sends null outright.
    json created = create_folder(s, space, field(body, "name"), field(body, "parent_id"));
    touch(s, c.params[0]);
    c.send(project_folder(created), 201);
  });

  r.patch(one + "/folders/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    auto space = space_of(s, c);
    rename_folder(s, space, c.params[1], field(c.json_body(), "name"));
    c.send({{"ok", true}});
  });

  r.del(one + "/folders/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    auto space = space_of(s, c);
    auto mode = c.q("mode");
    // There is no default, because one mode deletes the contents and the other moves them; the
    // caller has to say which.
    if (!mode) throw HttpError(422, "mode is required: cascade or reparent");
    json result = folder_delete_result(delete_folder(s, space, c.params[1], *mode));
    touch(s, c.params[0]);
    c.send(result);
  });

  // One folder's files; the root is asked for without folder_id (an empty one means the root too).
  r.get(one + "/files", Access::SignedIn, [&s](Ctx& c) {
    auto space = space_of(s, c);
    std::string folder = c.q("folder_id").value_or("");
    json items = json::array();
    for (auto row : list_files(s, space, folder.empty() ? std::nullopt : std::optional<std::string>(folder))) {
      // The loop takes a copy of each row so that it can be changed. The id comes from the path,
      // which space_of has already checked, and gives the record its project.
      row["project_id"] = c.params[0];
      items.push_back(project_file_record(row));
    }
    c.send({{"items", items}});
  });

  r.post(one + "/files", Access::SignedIn, [&s](Ctx& c) {
    auto space = space_of(s, c);
    json answer = upload_files(s, space, c, c.me().id);
    touch(s, c.params[0]);
    // Called after upload_files has returned, so the upload is finished by the time this runs.
    s.queued_documents();
    c.send(answer);
  });

  r.del(one + "/files/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    auto space = space_of(s, c);
    // Ties the file to this project before anything is deleted: an id from another project, or of
    // a file with another source, gets the same 404 as an unknown one.
    if (!s.db.one("SELECT id FROM stored_files WHERE id = ? AND project_id = ? AND source = 'project-files'",
                  {c.params[1], c.params[0]}))
      throw HttpError(404, "File not found");
    delete_file(s, space, c.params[1]);
    touch(s, c.params[0]);
    c.send({{"ok", true}});
  });

  r.post(one + "/move", Access::SignedIn, [&s](Ctx& c) {
    auto space = space_of(s, c);
    json body = c.json_body();
    // All three fields pass through as raw JSON, with null for those left out; checking them is
    // left to move_items.
    move_items(s, space, field(body, "folder_ids"), field(body, "file_ids"), field(body, "target_folder_id"));
    c.send({{"ok", true}});
  });
}

}  // namespace vesk
