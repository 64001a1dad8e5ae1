#include <algorithm>

#include "audit/audit_log.h"
#include "auth/grants.h"
#include "core/records.h"
#include "http/fields.h"
#include "core/services.h"
#include "http/routes.h"
#include "ingest/reindex.h"
#include "ingest/search.h"
#include "ingest/space.h"
#include "knowledge/kb_access.h"

namespace vesk {
namespace {

// Administrators read every base; others a base their role grants and that is open to all (no
// departments) or to their department.
bool may_read(Services& s, const User& u, const json& row) {
  if (u.is_admin) return true;
  // The role's grant and the department test must both pass: a base open to all departments stays
  // hidden from a role that does not grant it.
  if (!role_grants(s, u.role_id).kb(row["id"].get<std::string>())) return false;
  json depts = parse_json_column(row["department_ids"]);
  // With departments ["d1"], a user of d2 and a user without a department are both refused; an
  // empty list lets either through.
  return depts.empty() || (u.department_id && std::find(depts.begin(), depts.end(), *u.department_id) != depts.end());
}

}  // namespace

json kb_record(Services&, const json& row, const std::string& configured_model) {
  std::string id = row["id"];
  // The base keeps its counts beside it (the documents' triggers), so a list costs the same for any base size.
  // A base is indexing while any of its documents is on its way; otherwise it keeps its own status.
  std::string status = row["pending_count"].get<int64_t>() > 0 ? "indexing" : row["status"].get<std::string>();
  return {{"id", id},
          {"name", row["name"]},
          {"description", row["description"]},
          {"status", status},
          {"document_count", row["document_count"]},
          {"chunk_count", row["chunk_count"]},
          {"department_ids", parse_json_column(row["department_ids"])},
          {"embedding_model", row["embedding_model"]},
          {"needs_reindex", needs_reindex(row["embedding_model"].get<std::string>(), configured_model)}};
}

namespace {

json document_record(const json& row, FolderPaths& folders) {
  return {{"id", row["id"]},
          {"folder_id", row["folder_id"]},
          {"filename", row["filename"]},
          {"size_bytes", row["size_bytes"]},
          {"status", row["status"]},
          {"error", row["error"]},
          {"skip_reason", row["skip_reason"]},
          {"path", folders.file_path(row["folder_id"], row["filename"])},
          {"mime", row["mime"]},
          {"created_at", row["created_at"]}};
}

}  // namespace

json require_readable_kb(Services& s, const User& u, const std::string& id) {
  auto row = s.db.one("SELECT * FROM kbs WHERE id = ?", {id});
  if (!row || !may_read(s, u, *row)) throw HttpError(404, "Knowledge base not found");
  return *row;
}

// The query selects just the columns may_read looks at; if that test comes to need another one, it
// must be added here too.
std::vector<std::string> readable_kb_ids(Services& s, const User& u) {
  std::vector<std::string> out;
  for (const auto& row : s.db.query("SELECT id, department_ids FROM kbs ORDER BY name"))
    if (may_read(s, u, row)) out.push_back(row["id"]);
  return out;
}

void register_kb_routes(Router& r, Services& s) {
  r.get("/api/v1/kb", Access::SignedIn, [&s](Ctx& c) {
    json items = json::array();
    std::string model = configured_embedding_model(s);
    for (const auto& row : s.db.query("SELECT * FROM kbs ORDER BY name"))
      if (may_read(s, c.me(), row)) items.push_back(kb_record(s, row, model));
    c.send({{"items", items}});
  });

  r.get("/api/v1/kb/([^/]+)/folders", Access::SignedIn, [&s](Ctx& c) {
    require_readable_kb(s, c.me(), c.params[0]);
    c.send_json_text(folder_list_json(s, FileSpace::knowledge_base(c.params[0])));
  });

  // One folder's documents; an empty or absent folder_id is the root.
  r.get("/api/v1/kb/([^/]+)/documents", Access::SignedIn, [&s](Ctx& c) {
    require_readable_kb(s, c.me(), c.params[0]);
    auto space = FileSpace::knowledge_base(c.params[0]);
    std::string folder = c.q("folder_id").value_or("");
    FolderPaths folders(s, space);
    json items = json::array();
    for (const auto& row : list_files(s, space, folder.empty() ? std::nullopt : std::optional<std::string>(folder)))
      items.push_back(document_record(row, folders));
    c.send({{"items", items}});
  });

  // Retrieval check: the passages of this base that best match the query.
  r.post("/api/v1/kb/([^/]+)/search", Access::SignedIn, [&s](Ctx& c) {
    require_readable_kb(s, c.me(), c.params[0]);
    BodyFields body(c.json_body());
    std::string query = body.text("query", {.max_length = 2000});
    int top_k = static_cast<int>(body.integer("top_k", 8, 1, 50));
    audit::record(s, c.me(), "kb_search", "Searched a knowledge base", {{"kb_id", c.params[0]}, {"query", query}});
    c.send({{"items", search_passages(s, FileSpace::Kind::KnowledgeBase, {c.params[0]}, query, top_k)}});
  });
}

}  // namespace vesk
