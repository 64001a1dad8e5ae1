/*
 * Saves files and artifacts, and loads either back as a StoredItem for preview and download. File
 * metadata goes to stored_files with the bytes written separately by put_file_bytes, while an
 * artifact keeps its content in its own row. load_item_for_user_id is the one place that decides
 * who may read an item, with a different query per source. The artifact helpers derive the MIME
 * type, file name and sharing JSON from a row.
 */
#include "files/store.h"

#include "auth/grants.h"

#include "core/crypto.h"
#include "core/records.h"
#include "core/services.h"
#include "core/file_bytes.h"

namespace vesk {

// An empty id gets a new one prefixed by source, with "pf" for project files and any value not
// named here. An empty MIME type is derived from the file name. The row is inserted before the
// bytes, and queued_documents is called only once both are written.
std::string store_file(Services& s, const NewFile& f) {
  std::string id = f.id.empty() ? new_id(f.source == "attachments" ? "att" : f.source == "files" ? "file"
                                         : f.source == "documents" ? "doc" : "pf")
                                : f.id;
  // Knowledge documents and project files go through ingestion before they are searchable.
  bool ingested = f.source == "documents" || f.source == "project-files";
  s.db.exec("INSERT INTO stored_files (id, source, owner_id, conversation_id, message_id, kb_id, project_id, folder_id, "
            "filename, mime, size_bytes, status, path, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, f.source, f.owner_id, f.conversation_id, f.message_id, f.kb_id, f.project_id, f.folder_id, f.filename,
             f.mime.empty() ? mime_for_filename(f.filename) : f.mime, static_cast<int64_t>(f.bytes.size()),
             ingested ? "queued" : "ready", f.path, s.now_iso()});
  put_file_bytes(s.db, id, f.bytes);
  if (ingested) s.queued_documents();
  return id;
}

// The share token is created even for a private artifact; visibility, not the lack of a token,
// keeps it closed. Making it public later therefore needs no new link.
std::string create_artifact(Services& s, const NewArtifact& a) {
  std::string id = a.id.empty() ? new_id("art") : a.id;
  std::string now = s.now_iso();
  s.db.exec("INSERT INTO artifacts (id, owner_id, conversation_id, message_id, title, kind, content, visibility, "
            "share_token, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, a.owner_id, a.conversation_id, a.message_id, a.title, a.kind, a.content, a.visibility,
             random_token(24), now, now});
  return id;
}

// Unknown kinds fall back to plain text. artifact_filename falls back to "txt" in the same way, so
// a new kind has to be added in both.
std::string artifact_mime(const std::string& kind) {
  if (kind == "html") return "text/html; charset=utf-8";
  if (kind == "markdown") return "text/markdown; charset=utf-8";
  if (kind == "svg") return "image/svg+xml";
  return "text/plain; charset=utf-8";
}

std::string artifact_filename(const json& row) {
  std::string kind = row["kind"];
  std::string ext = kind == "html" ? "html" : kind == "markdown" ? "md" : kind == "svg" ? "svg" : "txt";
  std::string name;
  // Replaces characters that file systems reject or read as path separators: "Q1/Q2: plan" of kind
  // markdown becomes "Q1-Q2- plan.md".
  for (char ch : row["title"].get<std::string>()) name += std::string("\\/:*?\"<>|").find(ch) == std::string::npos ? ch : '-';
  // Covers an empty title as well as one made of spaces.
  if (name.find_first_not_of(' ') == std::string::npos) name = "artifact";
  return name + "." + ext;
}

// Needs a complete artifacts row, since each column is read without a fallback. The token appears
// only inside the share path and URL.
json artifact_sharing(const json& row, const std::string& origin_base) {
  std::string path = "/api/v1/share/" + row["share_token"].get<std::string>();
  return {{"id", row["id"]},
          {"artifact_id", row["id"]},
          {"title", row["title"]},
          {"kind", row["kind"]},
          {"version", row["version"]},
          {"visibility", row["visibility"]},
          {"expires_at", row["expires_at"]},
          {"share_path", path},
          {"share_url", origin_base + path},
          {"updated_at", row["updated_at"]}};
}

// Starts from the sharing state, so a field added there also shows up in references unless it is
// erased here.
json artifact_reference(const json& row, const std::string& origin_base) {
  json ref = artifact_sharing(row, origin_base);
  ref.erase("id");
  ref.erase("updated_at");
  ref["view"] = {{"source", "artifacts"}, {"id", row["id"]}};
  ref["download_url"] = download_url("artifacts", row["id"]);
  // Stored in messages, so no host-bound address: clients join their server address and share_path.
  ref["share_url"] = nullptr;
  return ref;
}

// Checks access anew on every call, so a ticket stops working once its user is deleted or loses
// access. An item the user may not see gives the same 404 as one that does not exist.
StoredItem load_item_for_user_id(Services& s, const std::string& user_id, const std::string& source, const std::string& id) {
  auto user = s.db.one("SELECT u.id, u.department_id, r.is_admin FROM users u JOIN roles r ON r.id = u.role_id "
                       "WHERE u.id = ?", {user_id});
  if (!user) throw HttpError(404, "Not found");
  StoredItem item;
  item.source = source;
  item.id = id;
  if (source == "artifacts") {
    // Any visibility other than private lets every existing user load the artifact by id;
    // expires_at is not considered here.
    auto row = s.db.one("SELECT * FROM artifacts WHERE id = ? AND (owner_id = ? OR visibility <> 'private')", {id, user_id});
    if (!row) throw HttpError(404, "This document no longer exists");
    item.filename = artifact_filename(*row);
    item.title = (*row)["title"];
    item.mime = artifact_mime((*row)["kind"]);
    item.bytes = (*row)["content"];
    item.download_url = download_url("artifacts", id);
    return item;
  }
  std::optional<json> row;
  // The joins and conditions below rely on the alias f. Selecting project_id for all sources lets
  // the download URL be built in one place.
  const char* cols = "SELECT f.id, f.filename, f.mime, f.title, f.project_id FROM stored_files f ";
  if (source == "attachments" || source == "files") {
    // The source must match too: an id stored under "files" is not found when asked for as
    // "attachments".
    row = s.db.one(std::string(cols) + "WHERE f.id = ? AND f.source = ? AND f.owner_id = ?", {id, source, user_id});
  } else if (source == "documents") {
    // A knowledge document is readable where its base is: administrators, and the base's departments
    // (every account when it names none), for roles that are granted the base.
    row = s.db.one(std::string(cols) + "JOIN kbs k ON k.id = f.kb_id JOIN users u ON u.id = ? JOIN roles r ON r.id = u.role_id "
                   "WHERE f.id = ? AND f.source = 'documents' AND " + kKbReadableSql,
                   {user_id, id});
  } else if (source == "project-files") {
    // The first placeholder is the file id; the other two belong to kVisibleProjects, which must
    // take the user id and then the department id.
    row = s.db.one(std::string(cols) + "JOIN projects p ON p.id = f.project_id WHERE f.id = ? AND f.source = "
                   "'project-files' AND " + kVisibleProjects,
                   {id, user_id, (*user)["department_id"]});
  } else {
    throw HttpError(404, "Unknown source");
  }
  if (!row) throw HttpError(404, "This document no longer exists");
  item.filename = (*row)["filename"];
  item.mime = (*row)["mime"];
  item.title = (*row)["title"].is_string() ? (*row)["title"].get<std::string>() : "";
  // A row without stored bytes gives an empty item instead of an error.
  item.bytes = file_bytes(s.db, id).value_or("");
  item.download_url = download_url(source, id, (*row)["project_id"].is_string() ? (*row)["project_id"].get<std::string>() : "");
  return item;
}

// Passes on just the id, so role and department come from the database and not from the User
// object.
StoredItem load_item(Services& s, const User& u, const std::string& source, const std::string& id) {
  return load_item_for_user_id(s, u.id, source, id);
}

}  // namespace vesk
