#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

struct Services;

// A tree of folders and ingested files that one owner holds: a knowledge base or a project. Folders, uploads,
// moves, deletions and search work the same for both; only the tables and names differ.
struct FileSpace {
  enum class Kind { KnowledgeBase, Project };
  Kind kind;
  std::string owner_id;

  static FileSpace knowledge_base(std::string id) { return {Kind::KnowledgeBase, std::move(id)}; }
  static FileSpace project(std::string id) { return {Kind::Project, std::move(id)}; }
  // Fixed identifiers chosen here, never taken from a request.
  const char* folder_table() const { return kind == Kind::KnowledgeBase ? "kb_folders" : "project_folders"; }
  const char* owner_column() const { return kind == Kind::KnowledgeBase ? "kb_id" : "project_id"; }
  const char* file_source() const { return kind == Kind::KnowledgeBase ? "documents" : "project-files"; }
};

// Paths of a space's folders ("Parent/Child"), each read once, walking up from the folder alone: a listing or a
// search names a few folders of a tree that can hold thousands.
class FolderPaths {
 public:
  FolderPaths(Services& s, FileSpace space) : s_(s), space_(std::move(space)) {}
  // Path of a file inside its space: its folders and its name joined by "/" (the name alone at the root or when
  // the folder is unknown).
  std::string file_path(const json& folder_id, const std::string& name);
  // The folder's own path; empty when it is unknown.
  const std::string& folder_path(const std::string& folder_id);

 private:
  Services& s_;
  FileSpace space_;
  std::map<std::string, std::string> known_;
};

// Flat folder list with `document_count` (files directly inside) and `total_document_count` (the subtree).
json list_folders(Services& s, const FileSpace& space);
// The same list as the JSON text {"items": [...]}, written as it is read.
std::string folder_list_json(Services& s, const FileSpace& space);
// Rows of stored_files in one folder (nothing = the root), by name.
std::vector<json> list_files(Services& s, const FileSpace& space, const std::optional<std::string>& folder_id);

// Each throws HttpError: 404 for ids outside the space, 409 for a name already used next to it, 422 for bad input.
json create_folder(Services& s, const FileSpace& space, const json& name, const json& parent_id);
void rename_folder(Services& s, const FileSpace& space, const std::string& folder_id, const json& name);
// "cascade": the folder, its subfolders and their files go ({deleted_folders, deleted_documents}).
// "reparent": its subfolders and files move to its parent, then it goes ({moved_folders, moved_documents}).
json delete_folder(Services& s, const FileSpace& space, const std::string& folder_id, const std::string& mode);
void move_items(Services& s, const FileSpace& space, const json& folder_ids, const json& file_ids, const json& target);
void delete_file(Services& s, const FileSpace& space, const std::string& file_id);
// Removes the folders found at these paths ("A/B", case ignored as in folder names) that hold neither files
// nor folders, deepest first, so a parent emptied by the removal of its last child goes as well. Folders
// elsewhere in the tree stay, empty or not. Returns how many were removed.
int64_t remove_empty_folders(Services& s, const FileSpace& space, const std::set<std::string>& paths);

// One multipart upload: files[] with paths[] beside them and an optional root_folder_id. Files land at their
// relative paths (folders made as needed), a file with the name of one already there replaces its content,
// and files the ingest limits refuse come back "skipped". All or nothing: one transaction.
json upload_files(Services& s, const FileSpace& space, const Ctx& c, const std::optional<std::string>& uploader_id);

// A file to store at a relative path ("Folder/Sub/name.pdf").
struct IncomingFile {
  std::string path;
  std::string content;
};
// The same for files that come from elsewhere than a request (a connector's crawl): {created, items} with one
// item per file, "queued" with its `id` or "skipped" with its `skip_reason`. The caller wakes the ingestion.
json store_files(Services& s, const FileSpace& space, const std::vector<IncomingFile>& files,
                 const std::optional<std::string>& root, const std::optional<std::string>& uploader_id);

}  // namespace vesk
