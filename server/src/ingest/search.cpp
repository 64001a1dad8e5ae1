#include "ingest/search.h"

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

constexpr int kCandidates = 200;

std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// The best `top_k` passages in scope for one full-text query, best first, each with its BM25 rank.
std::vector<json> ranked_passages(Services& s, FileSpace::Kind kind, const std::vector<std::string>& owner_ids,
                                  const std::string& match, int top_k) {
  FileSpace probe{kind, ""};
  std::string owner_col = std::string("f.") + probe.owner_column();
  std::string columns = "SELECT c.id AS chunk, c.file_id, c.page, c.text, f.filename, f.folder_id, " + owner_col + " AS owner ";
  std::string scope = "f.source = ? AND " + owner_col + " IN (" + placeholders(owner_ids.size()) + ")";
  auto scope_params = [&](std::vector<SqlValue> params) {
    params.emplace_back(probe.file_source());
    for (const auto& id : owner_ids) params.emplace_back(id);
    return params;
  };

  // Ranking the index alone is several times faster than ranking it joined to its files: take the best
  // passages of the whole index, keep those in scope, and only when too few remain rank the joined rows.
  auto ranked = s.db.query("SELECT rowid AS chunk, rank FROM chunks_fts WHERE chunks_fts MATCH ? ORDER BY rank LIMIT ?",
                           {match, kCandidates});
  std::vector<json> rows;
  if (!ranked.empty()) {
    std::vector<SqlValue> params;
    for (const auto& r : ranked) params.emplace_back(r["chunk"]);
    // CROSS JOIN keeps this order: the planner would otherwise walk every file of the base to find 200 passages.
    auto found = s.db.query(columns + "FROM chunks c CROSS JOIN stored_files f ON f.id = c.file_id WHERE c.id IN (" +
                                placeholders(ranked.size()) + ") AND " + scope, scope_params(params));
    std::map<int64_t, json> by_chunk;
    for (auto& r : found) {
      int64_t chunk = r["chunk"];  // read before the row is moved away
      by_chunk[chunk] = std::move(r);
    }
    for (const auto& r : ranked) {
      auto it = by_chunk.find(r["chunk"].get<int64_t>());
      if (it == by_chunk.end()) continue;
      it->second["rank"] = r["rank"];
      rows.push_back(std::move(it->second));
    }
  }
  if (static_cast<int>(rows.size()) < top_k && static_cast<int>(ranked.size()) == kCandidates) {
    rows = s.db.query(columns + ", bm25(chunks_fts) AS rank FROM chunks_fts JOIN chunks c ON c.id = chunks_fts.rowid "
                                "JOIN stored_files f ON f.id = c.file_id WHERE chunks_fts MATCH ? AND " + scope +
                                " ORDER BY rank LIMIT ?",
                      [&] {
                        auto params = scope_params({match});
                        params.emplace_back(top_k);
                        return params;
                      }());
  }
  if (static_cast<int>(rows.size()) > top_k) rows.resize(top_k);
  return rows;
}

}  // namespace

json search_passages(Services& s, FileSpace::Kind kind, const std::vector<std::string>& owner_ids, const std::string& query,
                     int top_k) {
  json items = json::array();
  auto words = query_words(query);
  if (words.empty() || owner_ids.empty() || top_k <= 0) return items;

  // Passages holding every word come first. Ranking only those keeps a search of common words from ranking
  // most of the index; passages holding some of the words fill the rest only when too few hold them all.
  auto rows = ranked_passages(s, kind, owner_ids, fts_query(words, true), top_k);
  if (words.size() > 1 && static_cast<int>(rows.size()) < top_k) {
    std::set<int64_t> taken;
    for (const auto& r : rows) taken.insert(r["chunk"].get<int64_t>());
    for (auto& r : ranked_passages(s, kind, owner_ids, fts_query(words, false), top_k)) {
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
