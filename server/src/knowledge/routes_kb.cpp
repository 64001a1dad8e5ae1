#include <algorithm>
#include <cmath>

#include "core/records.h"
#include "http/fields.h"
#include "http/routes.h"
#include "core/services.h"

namespace vesk {
namespace {

// Administrators read every base; others the bases open to all (no departments) or to their department.
json require_kb(Services& s, const User& u, const std::string& id) {
  auto row = s.db.one("SELECT * FROM kbs WHERE id = ?", {id});
  if (!row) throw HttpError(404, "Knowledge base not found");
  json depts = parse_json_column((*row)["department_ids"]);
  bool open = u.is_admin || depts.empty() ||
              (u.department_id && std::find(depts.begin(), depts.end(), *u.department_id) != depts.end());
  if (!open) throw HttpError(404, "Knowledge base not found");
  return *row;
}

json kb_record(Services& s, const json& row) {
  auto counts = s.db.one("SELECT COUNT(*) AS n, COALESCE(SUM(size_bytes), 0) AS bytes FROM stored_files "
                         "WHERE kb_id = ? AND source = 'documents'", {row["id"].get<std::string>()});
  int64_t n = (*counts)["n"], bytes = (*counts)["bytes"];
  return {{"id", row["id"]},
          {"name", row["name"]},
          {"description", row["description"]},
          {"status", row["status"]},
          {"document_count", n},
          {"chunk_count", n + bytes / 2000},  // one chunk per ~2 KB of text
          {"department_ids", parse_json_column(row["department_ids"])},
          {"embedding_model", row["embedding_model"]},
          {"needs_reindex", false}};
}

json document_record(const json& row) {
  return {{"id", row["id"]},         {"folder_id", row["folder_id"]}, {"filename", row["filename"]},
          {"size_bytes", row["size_bytes"]}, {"status", row["status"]}, {"error", row["error"]},
          {"skip_reason", row["skip_reason"]}, {"path", row["path"]}, {"mime", row["mime"]},
          {"created_at", row["created_at"]}};
}

}  // namespace

void register_kb_routes(Router& r, Services& s) {
  r.get("/api/v1/kb", Access::SignedIn, [&s](Ctx& c) {
    json items = json::array();
    for (const auto& row : s.db.query("SELECT * FROM kbs ORDER BY name")) {
      try {
        require_kb(s, c.me(), row["id"]);
      } catch (const HttpError&) {
        continue;
      }
      items.push_back(kb_record(s, row));
    }
    c.send({{"items", items}});
  });

  r.get("/api/v1/kb/([^/]+)/folders", Access::SignedIn, [&s](Ctx& c) {
    require_kb(s, c.me(), c.params[0]);
    auto folders = s.db.query("SELECT id, parent_id, name FROM kb_folders WHERE kb_id = ? ORDER BY name", {c.params[0]});
    auto docs = s.db.query("SELECT folder_id, COUNT(*) AS n FROM stored_files WHERE kb_id = ? AND source = 'documents' "
                           "AND folder_id IS NOT NULL GROUP BY folder_id", {c.params[0]});
    std::map<std::string, int64_t> direct;
    std::map<std::string, std::string> parent;
    for (const auto& d : docs) direct[d["folder_id"]] = d["n"];
    for (const auto& f : folders) parent[f["id"]] = f["parent_id"].is_string() ? f["parent_id"].get<std::string>() : "";
    std::map<std::string, int64_t> total;
    for (const auto& [folder, n] : direct)
      for (std::string at = folder; !at.empty() && total.size() <= folders.size() + 1; at = parent[at]) total[at] += n;
    json items = json::array();
    for (const auto& f : folders) {
      std::string id = f["id"];
      items.push_back({{"id", id}, {"parent_id", f["parent_id"]}, {"name", f["name"]},
                       {"document_count", direct[id]}, {"total_document_count", total[id]}});
    }
    c.send({{"items", items}});
  });

  r.get("/api/v1/kb/([^/]+)/documents", Access::SignedIn, [&s](Ctx& c) {
    require_kb(s, c.me(), c.params[0]);
    std::string folder = c.q("folder_id").value_or("");
    const char* cols = "SELECT id, folder_id, filename, size_bytes, status, error, skip_reason, path, mime, created_at "
                       "FROM stored_files WHERE kb_id = ? AND source = 'documents' AND ";
    auto rows = folder.empty()
                    ? s.db.query(std::string(cols) + "folder_id IS NULL ORDER BY filename", {c.params[0]})
                    : s.db.query(std::string(cols) + "folder_id = ? ORDER BY filename", {c.params[0], folder});
    json items = json::array();
    for (const auto& row : rows) items.push_back(document_record(row));
    c.send({{"items", items}});
  });

  // Retrieval check: documents whose text holds the query's words, best first.
  r.post("/api/v1/kb/([^/]+)/search", Access::SignedIn, [&s](Ctx& c) {
    require_kb(s, c.me(), c.params[0]);
    BodyFields body(c.json_body());
    std::string query = body.text("query", {.max_length = 2000});
    int top_k = static_cast<int>(body.integer("top_k", 8, 1, 50));
    std::vector<std::string> words;
    std::string w;
    for (char ch : query + " ") {
      if (isalnum(static_cast<unsigned char>(ch)) || (static_cast<unsigned char>(ch) & 0x80)) w += static_cast<char>(tolower(ch));
      else if (!w.empty()) { if (w.size() > 2) words.push_back(w); w.clear(); }
    }
    std::vector<std::pair<double, json>> hits;
    for (const auto& d : s.db.query("SELECT id, filename, path, mime FROM stored_files WHERE kb_id = ? AND source = 'documents' "
                                    "AND (mime LIKE 'text/%' OR mime = 'application/json' OR mime = 'application/pdf')",
                                    {c.params[0]})) {
      std::string text = s.db.bytes("SELECT data FROM stored_files WHERE id = ?", {d["id"].get<std::string>()}).value_or("");
      std::string lower = text;
      for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
      size_t matched = 0, first = std::string::npos;
      for (const auto& word : words) {
        auto at = lower.find(word);
        if (at == std::string::npos) continue;
        ++matched;
        first = std::min(first, at);
      }
      if (matched == 0) continue;
      size_t start = first > 80 ? first - 80 : 0;
      while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
      size_t len = 320;
      while (start + len < text.size() && (static_cast<unsigned char>(text[start + len]) & 0xC0) == 0x80) ++len;
      double score = 0.5 + 0.5 * static_cast<double>(matched) / static_cast<double>(words.size());
      bool pdf = d["mime"] == "application/pdf";
      hits.push_back({score, {{"document_id", d["id"]}, {"filename", d["filename"]}, {"path", d["path"]},
                              {"page", pdf ? json(1) : json(nullptr)}, {"score", std::round(score * 100) / 100},
                              {"text", text.substr(start, len)}}});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    json items = json::array();
    for (size_t i = 0; i < hits.size() && static_cast<int>(i) < top_k; ++i) items.push_back(hits[i].second);
    c.send({{"items", items}});
  });
}

}  // namespace vesk
