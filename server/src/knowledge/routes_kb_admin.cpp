// Document management of a knowledge base: folders, moves, deletions and uploads. Administrators only.
#include "core/services.h"
#include "http/routes.h"
#include "ingest/space.h"

namespace vesk {
namespace {

// Refuses everyone but administrators before anything about the base is looked at or revealed.
FileSpace admin_space(Services& s, const Ctx& c) {
  if (!c.me().is_admin) throw HttpError(403, "Administrator role required");
  if (!s.db.one("SELECT id FROM kbs WHERE id = ?", {c.params[0]})) throw HttpError(404, "Knowledge base not found");
  return FileSpace::knowledge_base(c.params[0]);
}

json field(const json& body, const char* name) { return body.contains(name) ? body[name] : json(nullptr); }

}  // namespace

void register_kb_admin_routes(Router& r, Services& s) {
  const std::string base = "/api/v1/admin/kb/([^/]+)";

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
