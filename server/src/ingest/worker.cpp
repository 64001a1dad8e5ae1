#include "ingest/worker.h"

#include <algorithm>
#include <cstdio>

#include "core/services.h"
#include "ingest/chunks.h"
#include "ingest/extract.h"
#include "ingest/reindex.h"

namespace vesk {
namespace {

constexpr const char* kIngestedSources = "('documents', 'project-files')";
constexpr size_t kMaxChunks = 50000;  // about 45 MB of text per document

// Moves the document from one status to the next; false when it changed meanwhile (deleted, uploaded again).
bool advance(Services& s, const std::string& id, const char* from, const char* to) {
  return s.db.exec("UPDATE stored_files SET status = ? WHERE id = ? AND status = ?", {to, id, from}) == 1;
}

}  // namespace

IndexOutcome index_bytes(const std::string& filename, const std::string& bytes) {
  IndexOutcome out;
  Extraction ex = extract_text(filename, bytes);
  if (ex.outcome == Extraction::Outcome::Error) {
    out.status = "error";
    out.error = ex.reason;
    return out;
  }
  if (ex.outcome == Extraction::Outcome::Skipped) {
    out.status = "skipped";
    out.skip_reason = ex.reason;
    return out;
  }
  out.chunks = make_chunks(ex.pages);
  if (out.chunks.empty()) {
    out.status = "skipped";
    out.skip_reason = "no text found to index";
    return out;
  }
  if (out.chunks.size() > kMaxChunks) out.chunks.resize(kMaxChunks);
  return out;
}

bool store_outcome(Services& s, const std::string& id, const IndexOutcome& out, const std::vector<std::string>& expected) {
  return s.db.transaction([&] {
    // Uploaded again or deleted while it was read: the newer state wins, these passages are dropped.
    auto row = s.db.one("SELECT status FROM stored_files WHERE id = ?", {id});
    if (!row || std::find(expected.begin(), expected.end(), (*row)["status"].get<std::string>()) == expected.end())
      return false;
    // Passages of an earlier reading go in every case: a document now in error must not keep answering searches.
    s.db.exec("DELETE FROM chunks WHERE file_id = ?", {id});
    for (size_t i = 0; i < out.chunks.size(); ++i)
      s.db.exec("INSERT INTO chunks (file_id, seq, page, text) VALUES (?, ?, ?, ?)",
                {id, static_cast<int64_t>(i), out.chunks[i].page ? SqlValue(*out.chunks[i].page) : SqlValue(),
                 out.chunks[i].text});
    s.db.exec("UPDATE stored_files SET status = ?, error = ?, skip_reason = ? WHERE id = ?",
              {out.status, out.error.empty() ? SqlValue() : SqlValue(out.error),
               out.skip_reason.empty() ? SqlValue() : SqlValue(out.skip_reason), id});
    return true;
  });
}

void requeue_interrupted(Services& s) {
  s.db.exec(std::string("UPDATE stored_files SET status = 'queued' WHERE status IN ('parsing', 'embedding') AND source IN ") +
            kIngestedSources);
}

bool ingest_next(Services& s) {
  auto next = s.db.one(std::string("SELECT id, filename FROM stored_files WHERE status = 'queued' AND source IN ") +
                       kIngestedSources + " ORDER BY rowid LIMIT 1");
  if (!next) return false;
  std::string id = (*next)["id"], filename = (*next)["filename"];
  if (!advance(s, id, "queued", "parsing")) return true;
  IndexOutcome out;
  {
    std::string bytes = s.db.bytes("SELECT data FROM stored_files WHERE id = ?", {id}).value_or("");
    out = index_bytes(filename, bytes);
  }
  if (out.status == "ready" && !advance(s, id, "parsing", "embedding")) return true;
  store_outcome(s, id, out, {"parsing", "embedding"});
  return true;
}

void IngestWorker::start() {
  requeue_interrupted(s_);
  thread_ = std::thread([this] { run(); });
}

void IngestWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void IngestWorker::wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  cv_.notify_all();
}

void IngestWorker::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return pending_ || stopping_; });
      if (stopping_) return;
      pending_ = false;
    }
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      try {
        // New uploads go first: a reindex advances one document at a time between them.
        if (!ingest_next(s_) && !reindex_next(s_)) break;
      } catch (const std::exception& e) {
        // A database failure must not end ingestion for good; the document stays where it was and is retried
        // on the next wake-up or restart.
        std::fprintf(stderr, "ingest: %s\n", e.what());
        break;
      }
    }
  }
}

}  // namespace vesk
