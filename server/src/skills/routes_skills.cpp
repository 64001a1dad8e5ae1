/*
 * Registers the admin HTTP routes that list, create, change, remove, reset, import and export
 * skills. The handlers turn query parameters, uploads and path captures into calls on the skill
 * store and report bad input as HttpError. All routes demand Access::Admin, and the two exports
 * also write an audit record here. The handlers hold the Services by reference, so it must outlive
 * the router.
 */
#include "audit/audit_log.h"
#include "core/services.h"
#include "http/routes.h"
#include "skills/skill_store.h"

namespace vesk {
namespace {

// A missing mode counts as empty text, which export_mode reads as portable. Only an unknown word
// such as "zip" ends in the validation error.
skills::ExportMode mode_of(const Ctx& c) {
  auto mode = skills::export_mode(c.q("mode").value_or(""));
  if (!mode) throw HttpError::validation("mode", "Value error, expected \"portable\" or \"full\"", c.q("mode").value_or(""));
  return *mode;
}

// The uploaded package, read within the package limits; a hostile or unreadable one is refused here,
// before anything is looked up or stored.
skills::Package package_of(const Ctx& c) {
  auto file = c.file("file");
  if (!file) throw HttpError::validation("file", "Field required");
  try {
    return skills::read_package(file->filename, file->content);
  } catch (const skills::PackageError& e) {
    // The reader's own status is passed on, so an upload over the size limit answers 413 and a
    // malformed one 422.
    throw HttpError(e.status, e.message);
  }
}

// Splits at commas, keeps the first-seen order and drops empty and repeated ids: "b,a,,b" gives b
// and a. Spaces are not trimmed.
std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The comparison includes start == size, reached after a trailing comma; substr then yields an
  // empty id, which is dropped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string id = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!id.empty() && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

void register_skill_admin_routes(Router& r, Services& s) {
  r.get("/api/v1/admin/skills", Access::Admin, [&s](Ctx& c) { c.send(skills::list(s)); });
  r.post("/api/v1/admin/skills", Access::Admin, [&s](Ctx& c) { c.send(skills::create(s, c.json_body()), 201); });

  r.post("/api/v1/admin/skills/import/preview", Access::Admin,
         [&s](Ctx& c) { c.send(skills::preview(s, package_of(c))); });
  r.post("/api/v1/admin/skills/import", Access::Admin, [&s](Ctx& c) {
    // The conflict mode is settled before the upload is parsed, so a bad value is reported first.
    std::string mode = c.q("on_conflict").value_or("fail");
    skills::OnConflict on;
    if (mode == "fail") on = skills::OnConflict::Fail;
    else if (mode == "suffix") on = skills::OnConflict::Suffix;
    else if (mode == "overwrite") on = skills::OnConflict::Overwrite;
    else throw HttpError::validation("on_conflict", "Value error, expected \"fail\", \"suffix\" or \"overwrite\"", mode);
    c.send(skills::import(s, package_of(c), on));
  });

  r.get("/api/v1/admin/skills/export", Access::Admin, [&s](Ctx& c) {
    auto mode = mode_of(c);
    auto ids = split_ids(c.q("ids").value_or(""));
    // This also catches input such as ",", which is not empty but names no skill.
    if (ids.empty()) throw HttpError::validation("ids", "Value error, choose at least one skill", "");
    std::string zip = skills::export_many(s, ids, mode);
    // Recorded after the export has been built and before it is sent, so an export that throws
    // leaves no record.
    audit::record(s, c.me(), "admin.skills.export", "Exported skills",
                  {{"skill_ids", ids}, {"mode", mode == skills::ExportMode::Full ? "full" : "portable"}});
    c.headers.emplace_back("Content-Disposition", content_disposition("skills.zip"));
    c.send_bytes(std::move(zip), "application/zip");
  });
  r.get("/api/v1/admin/skills/([^/]+)/export", Access::Admin, [&s](Ctx& c) {
    auto mode = mode_of(c);
    // An output parameter: export_one sets it, and the download header below uses it.
    std::string filename;
    std::string md = skills::export_one(s, c.params[0], mode, filename);
    audit::record(s, c.me(), "admin.skills.export", "Exported a skill",
                  {{"skill_ids", json::array({c.params[0]})}, {"mode", mode == skills::ExportMode::Full ? "full" : "portable"}});
    c.headers.emplace_back("Content-Disposition", content_disposition(filename));
    c.send_bytes(std::move(md), "text/markdown; charset=utf-8");
  });

  r.patch("/api/v1/admin/skills/([^/]+)", Access::Admin,
          [&s](Ctx& c) { c.send(skills::update(s, c.params[0], c.json_body())); });
  r.del("/api/v1/admin/skills/([^/]+)", Access::Admin, [&s](Ctx& c) {
    skills::remove(s, c.params[0]);
    c.no_content();
  });
  r.post("/api/v1/admin/skills/([^/]+)/reset", Access::Admin, [&s](Ctx& c) {
    skills::reset(s, c.params[0]);
    c.no_content();
  });
}

}  // namespace vesk
