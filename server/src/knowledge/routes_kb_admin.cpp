// Knowledge bases as administrators manage them: the bases themselves (with the departments sharing them), their
// folders, moves, deletions, uploads and reindexing. Administrators only.
#include <algorithm>

#include "audit/audit_log.h"
#include "core/crypto.h"
#include "core/json_lists.h"
#include "core/records.h"
#include "core/services.h"
#include "http/fields.h"
#include "http/routes.h"
#include "ingest/reindex.h"
#include "ingest/space.h"
#include "knowledge/kb_access.h"

namespace vesk {
namespace {

// Refuses everyone but administrators before anything about the base is looked at or revealed.
FileSpace admin_space(Services& s, const Ctx& c) {
  if (!c.me().is_admin) throw HttpError(403, "Administrator role required");
  if (!s.db.one("SELECT id FROM kbs WHERE id = ?", {c.params[0]})) throw HttpError(404, "Knowledge base not found");
  return FileSpace::knowledge_base(c.params[0]);
}

json field(const json& body, const char* name) { return body.contains(name) ? body[name] : json(nullptr); }

std::string trimmed(const std::string& v) {
  auto b = v.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return v.substr(b, v.find_last_not_of(" \t\r\n") - b + 1);
}

struct KbForm {
  std::string name, description;
  json department_ids = json::array();
};

// Name, description and sharing of a base. Every department named must exist (duplicates are dropped), so a
// typo never turns a base meant for one department into one nobody can reach. Ids the base already holds pass
// even when their department was deleted since: dropping one could open the base to everyone.
KbForm kb_form(Services& s, const json& raw, const json& kept = json::array()) {
  BodyFields body(raw);
  KbForm f;
  f.name = trimmed(body.text("name", {.max_length = 200}));
  f.description = trimmed(body.optional_text("description", {.allow_blank = true, .max_length = 4000}).value_or(""));
  for (const auto& id : body.text_list("department_ids", 500)) {
    bool held = std::find(kept.begin(), kept.end(), id) != kept.end();
    if (!held && !s.db.one("SELECT id FROM departments WHERE id = ?", {id}))
      throw HttpError::validation("department_ids", "Value error, unknown department", id);
    if (std::find(f.department_ids.begin(), f.department_ids.end(), id) == f.department_ids.end())
      f.department_ids.push_back(id);
  }
  return f;
}

json kb_row(Services& s, const std::string& id) {
  auto row = s.db.one("SELECT * FROM kbs WHERE id = ?", {id});
  if (!row) throw HttpError(404, "Knowledge base not found");
  return *row;
}

json kb_answer(Services& s, const std::string& id) { return kb_record(s, kb_row(s, id), configured_embedding_model(s)); }

}  // namespace

void register_kb_admin_routes(Router& r, Services& s) {
  const std::string base = "/api/v1/admin/kb/([^/]+)";

  // A new base starts on the embedding model retrieval runs on now, so it needs no reindex.
  r.post("/api/v1/admin/kb", Access::Admin, [&s](Ctx& c) {
    KbForm f = kb_form(s, c.json_body());
    std::string id = new_id("kb");
    s.db.exec("INSERT INTO kbs (id, name, description, status, department_ids, embedding_model, created_at) "
              "VALUES (?, ?, ?, 'ready', ?, ?, ?)",
              {id, f.name, f.description, f.department_ids.dump(), configured_embedding_model(s), s.now_iso()});
    audit::record(s, c.me(), "admin.kb.create", "Created the knowledge base " + f.name, {{"kb_id", id}});
    c.send(kb_answer(s, id), 201);
  });

  r.patch(base, Access::Admin, [&s](Ctx& c) {
    json row = kb_row(s, c.params[0]);
    KbForm f = kb_form(s, c.json_body(), parse_json_column(row["department_ids"]));
    s.db.exec("UPDATE kbs SET name = ?, description = ?, department_ids = ? WHERE id = ?",
              {f.name, f.description, f.department_ids.dump(), c.params[0]});
    audit::record(s, c.me(), "admin.kb.update", "Updated the knowledge base " + f.name, {{"kb_id", c.params[0]}});
    c.send(kb_answer(s, c.params[0]));
  });

  // Documents, their passages, folders and reindex record go with the base (foreign keys cascade);
  // roles and skills stop naming it, so their forms still save. A base that connectors still fill is
  // kept: they would go on failing on every schedule with nowhere to write.
  r.del(base, Access::Admin, [&s](Ctx& c) {
    json row = kb_row(s, c.params[0]);
    s.db.transaction([&] {
      std::string names;
      for (const auto& f : s.db.query("SELECT name FROM connectors WHERE kb_id = ? ORDER BY name COLLATE NOCASE, id",
                                      {c.params[0]}))
        names += (names.empty() ? "" : ", ") + f["name"].get<std::string>();
      if (!names.empty())
        throw HttpError(409, "Connectors still fill this knowledge base: " + names + ". Delete them or point them elsewhere first.");
      s.db.exec("DELETE FROM kbs WHERE id = ?", {c.params[0]});
      remove_from_id_lists(s.db, "roles", "kb_ids", c.params[0]);
      remove_from_id_lists(s.db, "skills", "kb_ids", c.params[0]);
    });
    audit::record(s, c.me(), "admin.kb.delete", "Deleted the knowledge base " + row["name"].get<std::string>(),
                  {{"kb_id", c.params[0]}});
    c.no_content();
  });

  r.post(base + "/reindex", Access::Admin, [&s](Ctx& c) {
    json row = kb_row(s, c.params[0]);
    json progress = start_reindex(s, c.params[0]);
    audit::record(s, c.me(), "admin.kb.reindex", "Started a reindex of " + row["name"].get<std::string>(),
                  {{"kb_id", c.params[0]}, {"model", progress["model"]}});
    c.send(progress, 202);
  });

  r.get(base + "/reindex", Access::Admin, [&s](Ctx& c) {
    kb_row(s, c.params[0]);
    c.send(reindex_progress(s, c.params[0]));
  });

  r.post(base + "/folders", Access::SignedIn, [&s](Ctx& c) {
    auto space = admin_space(s, c);
    json body = c.json_body();
    c.send(create_folder(s, space, field(body, "name"), field(body, "parent_id")), 201);
  });

  r.patch(base + "/folders/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    auto space = admin_space(s, c);
    rename_folder(s, space, c.params[1], field(c.json_body(), "name"));
    c.send({{"ok", true}});
  });

  r.del(base + "/folders/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    auto space = admin_space(s, c);
    auto mode = c.q("mode");
    if (!mode) throw HttpError(422, "mode is required: cascade or reparent");
    c.send(delete_folder(s, space, c.params[1], *mode));
  });

  r.post(base + "/move", Access::SignedIn, [&s](Ctx& c) {
    auto space = admin_space(s, c);
    json body = c.json_body();
    move_items(s, space, field(body, "folder_ids"), field(body, "document_ids"), field(body, "target_folder_id"));
    c.send({{"ok", true}});
  });

  r.del(base + "/documents/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    auto space = admin_space(s, c);
    delete_file(s, space, c.params[1]);
    c.send({{"ok", true}});
  });

  r.post(base + "/documents", Access::SignedIn, [&s](Ctx& c) {
    auto space = admin_space(s, c);
    json answer = upload_files(s, space, c, std::nullopt);
    s.queued_documents();
    c.send(answer);
  });
}

}  // namespace vesk
