#include "ingest/search.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/services.h"

namespace vesk {

std::vector<std::string> query_words(const std::string& text) {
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
  return words;
}

std::string fts_query(const std::vector<std::string>& words, bool every_word) {
  std::string q;
  for (const auto& word : words) q += (q.empty() ? "\"" : every_word ? " \"" : " OR \"") + word + "\"";
  return q;
}

namespace {

std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// The best `top_k` passages in scope for one full-text query, best first, each with its BM25 rank. Ranking costs
// the same for every passage that matches, and two common words match most of a large index: so the passages in
// scope are walked newest first (the index's own order, nothing sorted) and only the first `candidates` of them
// are ranked. Below that many matches the answer is exact; above it, the best of the newest.
std::vector<json> ranked_passages(Services& s, FileSpace::Kind kind, const std::vector<std::string>& owner_ids,
                                  const std::string& match, int top_k, int candidates) {
  FileSpace probe{kind, ""};
  std::string owner_col = std::string("f.") + probe.owner_column();
  std::vector<SqlValue> params{match, probe.file_source()};
  for (const auto& id : owner_ids) params.emplace_back(id);
  params.emplace_back(candidates);
  params.emplace_back(top_k);
  // CROSS JOIN keeps the index as the outer loop, so its order serves the walk and the limit ends it; the
  // planner would otherwise start from the files of the base and rank every passage that matches. The candidates
  // carry only their id and rank into the sort; the texts and names are read for the best few alone.
  return s.db.query(
      "SELECT c.id AS chunk, c.file_id, c.page, c.text, f.filename, f.folder_id, " + owner_col + " AS owner, best.rank "
      "FROM (SELECT * FROM (SELECT chunks_fts.rowid AS chunk, bm25(chunks_fts) AS rank FROM chunks_fts "
      "CROSS JOIN chunks c ON c.id = chunks_fts.rowid CROSS JOIN stored_files f ON f.id = c.file_id "
      "WHERE chunks_fts MATCH ? AND f.source = ? AND " + owner_col + " IN (" + placeholders(owner_ids.size()) + ") "
      "ORDER BY chunks_fts.rowid DESC LIMIT ?) ORDER BY rank, chunk LIMIT ?) best "
      "CROSS JOIN chunks c ON c.id = best.chunk CROSS JOIN stored_files f ON f.id = c.file_id ORDER BY best.rank, best.chunk",
      params);
}

}  // namespace

json search_passages(Services& s, FileSpace::Kind kind, const std::vector<std::string>& owner_ids, const std::string& query,
                     int top_k, int candidates) {
  json items = json::array();
  auto words = query_words(query);
  if (words.empty() || owner_ids.empty() || top_k <= 0) return items;

  // Passages holding every word come first. Ranking only those keeps a search of common words from ranking
  // most of the index; passages holding some of the words fill the rest only when too few hold them all.
  auto rows = ranked_passages(s, kind, owner_ids, fts_query(words, true), top_k, candidates);
  if (words.size() > 1 && static_cast<int>(rows.size()) < top_k) {
    std::set<int64_t> taken;
    for (const auto& r : rows) taken.insert(r["chunk"].get<int64_t>());
    // Those only fill the rest, so half as many of them are ranked: any of several words matches far more
    // passages than all of them, and this walk is what a search of two words seldom seen together costs.
    for (auto& r : ranked_passages(s, kind, owner_ids, fts_query(words, false), top_k, std::max(1, candidates / 2))) {
      if (static_cast<int>(rows.size()) >= top_k) break;
      if (!taken.count(r["chunk"].get<int64_t>())) rows.push_back(std::move(r));
    }
  }

  std::map<std::string, FolderPaths> paths;  // per owner
  for (const auto& r : rows) {
    std::string owner = r["owner"];
    auto at = paths.try_emplace(owner, s, FileSpace{kind, owner}).first;
    // BM25 in SQLite is negative, lower is better; people read a relevance from 0 to 1.
    double raw = r["rank"].is_number() ? -r["rank"].get<double>() : 0.0;
    double score = raw <= 0 ? 0.0 : raw / (1.0 + raw);
    items.push_back({{"document_id", r["file_id"]},
                     {"filename", r["filename"]},
                     {"path", at->second.file_path(r["folder_id"], r["filename"])},
                     {"page", r["page"]},
                     {"score", std::round(score * 1000) / 1000},
                     {"text", r["text"]}});
  }
  return items;
}

}  // namespace vesk
