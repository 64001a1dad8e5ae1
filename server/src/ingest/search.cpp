#include "ingest/search.h"

#include <cmath>

#include "core/services.h"

namespace vesk {

std::string fts_query(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (char ch : text + " ") {
    unsigned char u = static_cast<unsigned char>(ch);
    if (isalnum(u) || u >= 0x80) {
      w += ch;
    } else if (!w.empty()) {
      if (words.size() < 32) words.push_back(w);
      w.clear();
    }
  }
  std::string q;
  for (const auto& word : words) q += (q.empty() ? "\"" : " OR \"") + word + "\"";
  return q;
}

json search_passages(Services& s, FileSpace::Kind kind, const std::vector<std::string>& owner_ids, const std::string& query,
                     int top_k) {
  json items = json::array();
  std::string match = fts_query(query);
  if (match.empty() || owner_ids.empty() || top_k <= 0) return items;
  FileSpace probe{kind, ""};
  std::string owners;
  std::vector<SqlValue> params{match, probe.file_source()};
  for (const auto& id : owner_ids) {
    owners += owners.empty() ? "?" : ", ?";
    params.emplace_back(id);
  }
  params.emplace_back(top_k);
  std::string owner_col = std::string("f.") + probe.owner_column();
  auto rows = s.db.query(
      "SELECT c.file_id, c.page, c.text, bm25(chunks_fts) AS rank, f.filename, f.folder_id, " + owner_col + " AS owner "
      "FROM chunks_fts JOIN chunks c ON c.id = chunks_fts.rowid JOIN stored_files f ON f.id = c.file_id "
      "WHERE chunks_fts MATCH ? AND f.source = ? AND " + owner_col + " IN (" + owners + ") "
      "ORDER BY rank, c.file_id, c.seq LIMIT ?", params);
  std::map<std::string, std::map<std::string, std::string>> paths;  // per owner
  for (const auto& r : rows) {
    std::string owner = r["owner"];
    if (!paths.count(owner)) paths[owner] = folder_paths(s, FileSpace{kind, owner});
    // BM25 in SQLite is negative, lower is better; people read a relevance from 0 to 1.
    double raw = r["rank"].is_number() ? -r["rank"].get<double>() : 0.0;
    double score = raw <= 0 ? 0.0 : raw / (1.0 + raw);
    items.push_back({{"document_id", r["file_id"]},
                     {"filename", r["filename"]},
                     {"path", file_path(paths[owner], r["folder_id"], r["filename"])},
                     {"page", r["page"]},
                     {"score", std::round(score * 1000) / 1000},
                     {"text", r["text"]}});
  }
  return items;
}

}  // namespace vesk
