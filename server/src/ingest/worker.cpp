#include "ingest/worker.h"

#include <algorithm>
#include <cstdio>

#include "core/services.h"
#include "ingest/chunks.h"
#include "ingest/extract.h"
#include "ingest/reindex.h"
#include "core/file_bytes.h"

namespace vesk {
namespace {

constexpr const char* kIngestedSources = "('documents', 'project-files')";
constexpr size_t kMaxChunks = 50000;  // about 45 MB of text per document
constexpr size_t kBatchFiles = 128;
constexpr int64_t kBatchBytes = 8 << 20;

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
    auto row = s.db.one("SELECT status, chunk_count FROM stored_files WHERE id = ?", {id});
    if (!row || std::find(expected.begin(), expected.end(), (*row)["status"].get<std::string>()) == expected.end())
      return false;
    // Passages of an earlier reading go in every case: a document now in error must not keep answering searches.
    // The kept count says whether there are any, so a new document costs no look-up for them.
    if ((*row)["chunk_count"].get<int64_t>() != 0) s.db.exec("DELETE FROM chunks WHERE file_id = ?", {id});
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
  // A batch of the oldest queued documents moves through each step in one transaction: a commit per document
  // and step cost more than reading a small document, and each commit writes one more segment of the passage
  // index to merge later, so a batch holds as many small documents as two upload requests bring. The batch is
  // bounded in bytes too, so one large upload does not hold back the documents after it for long.
  auto queued = s.db.query(std::string("SELECT id, filename, size_bytes FROM stored_files WHERE status = 'queued' AND source IN ") +
                           kIngestedSources + " ORDER BY rowid LIMIT ?", {static_cast<int64_t>(kBatchFiles)});
  if (queued.empty()) return false;
  struct Item {
    std::string id, filename;
    IndexOutcome out;
  };
  std::vector<Item> batch;
  s.db.transaction([&] {
    int64_t bytes = 0;
    for (const auto& row : queued) {
      if (!batch.empty() && bytes + row["size_bytes"].get<int64_t>() > kBatchBytes) break;
      bytes += row["size_bytes"].get<int64_t>();
      if (advance(s, row["id"], "queued", "parsing")) batch.push_back({row["id"], row["filename"], {}});
    }
  });
  for (auto& item : batch) item.out = index_bytes(item.filename, file_bytes(s.db, item.id).value_or(""));
  // The passages are indexed as they are stored, in the same transaction, so no "embedding" step stands between
  // reading a document and its final status that anyone could see: the batch goes from "parsing" to final at once.
  s.db.transaction([&] {
    for (const auto& item : batch) store_outcome(s, item.id, item.out, {"parsing", "embedding"});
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
