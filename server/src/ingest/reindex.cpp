/*
 * Indexes the documents of a knowledge base again, one per call, with all progress kept in the
 * kb_reindex row and not in memory. start_reindex writes a running row that holds the model, the
 * highest file rowid and a cursor at 0. Each reindex_next call takes the oldest running row,
 * indexes the next document after the cursor and moves the cursor on; when no document is left it
 * closes the job through finish, and an exception closes it through fail.
 */
#include "ingest/reindex.h"

#include "admin/settings_store.h"
#include "core/services.h"
#include "ingest/worker.h"
#include "core/file_bytes.h"

namespace vesk {
namespace {

// Final statuses only: a document queued or on its way through ingestion is being indexed anew already.
const std::vector<std::string> kSettled = {"ready", "error", "skipped"};

void fail(Services& s, const std::string& kb_id, const std::string& message) {
  s.db.transaction([&] {
    s.db.exec("UPDATE kb_reindex SET status = 'error', error = ?, finished_at = ? WHERE kb_id = ? AND status = 'running'",
              {message, s.now_iso(), kb_id});
    s.db.exec("UPDATE kbs SET status = 'error' WHERE id = ?", {kb_id});
  });
}

void finish(Services& s, const json& job) {
  std::string kb_id = job["kb_id"];
  s.db.transaction([&] {
    // Documents deleted while it ran have nothing left to index: they count as done.
    s.db.exec("UPDATE kb_reindex SET status = 'done', done_docs = total_docs, error = NULL, finished_at = ? "
              "WHERE kb_id = ? AND status = 'running'",
              {s.now_iso(), kb_id});
    // The base takes the model name stored when the job started, not one read from the settings
    // now.
    s.db.exec("UPDATE kbs SET status = 'ready', embedding_model = ? WHERE id = ?", {job["model"], kb_id});
  });
}

}  // namespace

std::string configured_embedding_model(Services& s) { return setting_text(s, "rag_embedding_model"); }

bool needs_reindex(const std::string& base_model, const std::string& configured) {
  return !configured.empty() && base_model != configured;
}

json start_reindex(Services& s, const std::string& kb_id) {
  std::string model = configured_embedding_model(s);
  if (model.empty()) throw HttpError(422, "No embedding model is configured; set one in the settings first");
  s.db.transaction([&] {
    // The check and the insert below share a transaction, so that two starts do not both find no
    // running job.
    auto running = s.db.one("SELECT 1 AS x FROM kb_reindex WHERE kb_id = ? AND status = 'running'", {kb_id});
    if (running) throw HttpError(409, "A reindex of this knowledge base is already running");
    // `last` fixes the scope: with rowids 3, 7 and 9 it is 9, and a document uploaded later as 10
    // is outside the job. The aggregates return a row even for an empty base, then 0 and 0, so the
    // result can be dereferenced.
    auto docs = s.db.one("SELECT COUNT(*) AS n, COALESCE(MAX(rowid), 0) AS last FROM stored_files "
                         "WHERE kb_id = ? AND source = 'documents'",
                         {kb_id});
    s.db.exec("INSERT OR REPLACE INTO kb_reindex (kb_id, status, model, total_docs, done_docs, cursor_rowid, last_rowid, "
              "error, started_at, finished_at) VALUES (?, 'running', ?, ?, 0, 0, ?, NULL, ?, NULL)",
              {kb_id, model, (*docs)["n"], (*docs)["last"], s.now_iso()});
    s.db.exec("UPDATE kbs SET status = 'indexing' WHERE id = ?", {kb_id});
  });
  // Called after the commit, so that whatever this sets off finds the running row.
  s.queued_documents();
  return reindex_progress(s, kb_id);
}

json reindex_progress(Services& s, const std::string& kb_id) {
  auto row = s.db.one("SELECT * FROM kb_reindex WHERE kb_id = ?", {kb_id});
  if (!row) return {{"status", "done"}, {"total_docs", 0}, {"done_docs", 0}, {"model", nullptr}, {"started_at", nullptr},
                    {"finished_at", nullptr}};
  json out = {{"status", (*row)["status"]},         {"total_docs", (*row)["total_docs"]},
              {"done_docs", (*row)["done_docs"]},   {"model", (*row)["model"]},
              {"started_at", (*row)["started_at"]}, {"finished_at", (*row)["finished_at"]}};
  if ((*row)["error"].is_string()) out["error"] = (*row)["error"];
  return out;
}

bool reindex_next(Services& s) {
  auto job = s.db.one("SELECT * FROM kb_reindex WHERE status = 'running' ORDER BY started_at, kb_id LIMIT 1");
  if (!job) return false;
  std::string kb_id = (*job)["kb_id"];
  // Declared outside the try so that the handler can name the document; it is still empty when
  // picking the document or finish fails.
  std::string filename;
  try {
    auto doc = s.db.one("SELECT rowid AS rid, id, filename FROM stored_files WHERE kb_id = ? AND source = 'documents' "
                        "AND rowid > ? AND rowid <= ? ORDER BY rowid LIMIT 1",
                        {kb_id, (*job)["cursor_rowid"], (*job)["last_rowid"]});
    if (!doc) {
      finish(s, *job);
      return true;
    }
    std::string id = (*doc)["id"];
    filename = (*doc)["filename"];
    IndexOutcome out;
    {
      auto bytes = file_bytes(s.db, id);
      if (bytes) out = index_bytes(filename, *bytes);
    }
    // An unreadable document takes its own "error" status, as a fresh upload would; the reindex goes on.
    store_outcome(s, id, out, kSettled);
    // Moves on only after the outcome is stored, so an interruption in between repeats this
    // document and does not skip it. MIN keeps the count from passing the total.
    s.db.exec("UPDATE kb_reindex SET cursor_rowid = ?, done_docs = MIN(done_docs + 1, total_docs) "
              "WHERE kb_id = ? AND status = 'running'",
              {(*doc)["rid"], kb_id});
  } catch (const std::exception& e) {
    // Storage failed (disk full, database locked for too long): stop here rather than retry the same document
    // for ever; the administrator sees why and can start again.
    std::string what = e.what();
    fail(s, kb_id, filename.empty() ? "Reindex failed: " + what : "Could not reindex " + filename + ": " + what);
  }
  return true;
}

}  // namespace vesk
