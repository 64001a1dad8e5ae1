#include "ingest/worker.h"

#include <cstdio>

#include "core/services.h"
#include "ingest/chunks.h"
#include "ingest/extract.h"

namespace vesk {
namespace {

constexpr const char* kIngestedSources = "('documents', 'project-files')";
constexpr size_t kMaxChunks = 50000;  // about 45 MB of text per document

// Moves the document from one status to the next; false when it changed meanwhile (deleted, uploaded again).
bool advance(Services& s, const std::string& id, const char* from, const char* to) {
  return s.db.exec("UPDATE stored_files SET status = ? WHERE id = ? AND status = ?", {to, id, from}) == 1;
}

void finish(Services& s, const std::string& id, const char* status, const std::string& error, const std::string& skip) {
  s.db.exec("UPDATE stored_files SET status = ?, error = ?, skip_reason = ? WHERE id = ? AND status IN ('parsing', 'embedding')",
            {status, error.empty() ? SqlValue() : SqlValue(error), skip.empty() ? SqlValue() : SqlValue(skip), id});
}

}  // namespace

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
  std::string bytes = s.db.bytes("SELECT data FROM stored_files WHERE id = ?", {id}).value_or("");
  Extraction ex = extract_text(filename, bytes);
  bytes.clear();
  if (ex.outcome == Extraction::Outcome::Error) {
    finish(s, id, "error", ex.reason, "");
    return true;
  }
  if (ex.outcome == Extraction::Outcome::Skipped) {
    finish(s, id, "skipped", "", ex.reason);
    return true;
  }
  if (!advance(s, id, "parsing", "embedding")) return true;
  auto chunks = make_chunks(ex.pages);
  ex.pages.clear();
  if (chunks.empty()) {
    finish(s, id, "skipped", "", "no text found to index");
    return true;
  }
  if (chunks.size() > kMaxChunks) chunks.resize(kMaxChunks);
  s.db.transaction([&] {
    // Uploaded again or deleted while it was read: the newer state wins, these passages are dropped.
    auto row = s.db.one("SELECT status FROM stored_files WHERE id = ?", {id});
    if (!row || (*row)["status"] != "embedding") return;
    s.db.exec("DELETE FROM chunks WHERE file_id = ?", {id});
    for (size_t i = 0; i < chunks.size(); ++i)
      s.db.exec("INSERT INTO chunks (file_id, seq, page, text) VALUES (?, ?, ?, ?)",
                {id, static_cast<int64_t>(i), chunks[i].page ? SqlValue(*chunks[i].page) : SqlValue(), chunks[i].text});
    s.db.exec("UPDATE stored_files SET status = 'ready', error = NULL, skip_reason = NULL WHERE id = ?", {id});
  });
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
        if (!ingest_next(s_)) break;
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
