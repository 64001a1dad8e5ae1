/*
 * Shapes rows of skills, projects and project files into JSON records: chosen columns are copied,
 * integer flags become booleans and JSON text is parsed. require_project looks a project up under
 * the kVisibleProjects condition and returns the plain row, whose added file_count lets it go on
 * to project_record. Project file records take their link from download_url.
 */
#include "core/records.h"

#include "core/services.h"

namespace vesk {

// The query must name `projects` as p and bind the user id before the department id. A null
// department matches no project, which leaves the user's own.
const char* kVisibleProjects = "(p.owner_id = ? OR (p.department_id IS NOT NULL AND p.department_id = ?))";

json parse_json_column(const json& value, const json& fallback) {
  if (!value.is_string()) return fallback;
  // The last argument turns exceptions off: broken text yields a discarded value, which the next
  // line swaps for the fallback.
  json parsed = json::parse(value.get_ref<const std::string&>(), nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

json skill_record(const json& row) {
  return {{"id", row["id"]},
          {"name", row["name"]},
          {"description", row["description"]},
          {"about", row["about"]},
          {"icon", row["icon"]},
          {"slug", row["slug"]},
          {"source", row["source"]},
          {"builtin_key", row["builtin_key"]},
          {"is_default", row["is_default"] != 0},
          {"tool_names", parse_json_column(row["tool_names"])},
          {"default_model", row["default_model"]}};
}

json project_record(const json& row) {
  return {{"id", row["id"]},
          {"name", row["name"]},
          {"description", row["description"]},
          {"instructions", row["instructions"]},
          {"is_shared", row["is_shared"] != 0},
          {"department_id", row["department_id"]},
          {"owner_id", row["owner_id"]},
          {"file_count", row.value("file_count", json(0))},
          {"created_at", row["created_at"]},
          {"updated_at", row["updated_at"]}};
}

json project_file_record(const json& row) {
  std::string id = row["id"], project = row["project_id"];
  return {{"id", id},
          {"project_id", project},
          {"folder_id", row["folder_id"]},
          {"filename", row["filename"]},
          {"mime", row["mime"]},
          {"size_bytes", row["size_bytes"]},
          {"status", row["status"]},
          {"error", row["error"]},
          {"skip_reason", row["skip_reason"]},
          {"created_at", row["created_at"]},
          {"download_url", download_url("project-files", id, project)}};
}

json require_project(Services& s, const User& u, const std::string& id) {
  auto row = s.db.one(std::string("SELECT p.*, (SELECT COUNT(*) FROM stored_files f WHERE f.project_id = p.id "
                                  "AND f.source = 'project-files') AS file_count FROM projects p WHERE p.id = ? AND ") +
                          kVisibleProjects,
                      {id, u.id, u.department_id});
  // A project that is missing and one the user may not see give the same answer.
  if (!row) throw HttpError(404, "Project not found");
  return *row;
}

std::string download_url(const std::string& source, const std::string& id, const std::string& project_id) {
  if (source == "files") return "/api/v1/files/" + id + "/download";
  if (source == "attachments") return "/api/v1/attachments/" + id + "/download";
  if (source == "artifacts") return "/api/v1/artifacts/" + id + "/download";
  if (source == "documents") return "/api/v1/kb/documents/" + id + "/download";
  // Every other source ends here, so project_id must be given for it.
  return "/api/v1/projects/" + project_id + "/files/" + id + "/download";
}

}  // namespace vesk
