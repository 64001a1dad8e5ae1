#pragma once
#include <optional>
#include <string>

#include "http/http_types.h"
#include "files/preview.h"

namespace vesk {

struct Services;

struct NewFile {
  std::string source;  // attachments, files, documents, project-files
  std::string filename, mime, bytes;
  std::optional<std::string> owner_id, conversation_id, message_id, kb_id, project_id, folder_id;
  std::string path;    // folder path inside a knowledge base or project
  std::string id;      // chosen id, or empty for a new random one
};
// Stores the bytes; returns the id.
std::string store_file(Services& s, const NewFile& f);

struct NewArtifact {
  std::string owner_id, title, kind, content;
  std::optional<std::string> conversation_id, message_id;
  std::string id;
  std::string visibility = "private";
};
std::string create_artifact(Services& s, const NewArtifact& a);

// Artifact reference as a tool result names it, and the sharing state of GET /artifacts/{id}.
json artifact_reference(const json& row, const std::string& origin_base);
json artifact_sharing(const json& row, const std::string& origin_base);
std::string artifact_filename(const json& row);
std::string artifact_mime(const std::string& kind);

// Loads a viewable item the user may see (404 otherwise), bytes included.
StoredItem load_item(Services& s, const User& u, const std::string& source, const std::string& id);
// Loads the item by owner check only for a ticket (the ticket already proved access).
StoredItem load_item_for_user_id(Services& s, const std::string& user_id, const std::string& source, const std::string& id);

}  // namespace vesk
