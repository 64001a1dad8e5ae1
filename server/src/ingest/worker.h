#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ingest/chunks.h"

namespace vesk {

struct Services;

// Takes queued documents in small batches, oldest first, through parsing and indexing to a final status:
// "ready" (passages indexed), "error" (unreadable, with the reason) or "skipped" (nothing to index, with the reason).
class IngestWorker {
 public:
  explicit IngestWorker(Services& s) : s_(s) {}
  ~IngestWorker() { stop(); }
  // Documents a stopped server left half-done are queued again, then the thread starts.
  void start();
  void stop();
  void wake();

 private:
  void run();
  Services& s_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = true;
  bool stopping_ = false;
};

// What ingestion makes of one document's bytes: "ready" with its passages, or "error"/"skipped" with the reason.
struct IndexOutcome {
  std::string status = "ready";
  std::string error, skip_reason;
  std::vector<Chunk> chunks;
};
IndexOutcome index_bytes(const std::string& filename, const std::string& bytes);
// Replaces the document's passages and sets its final status, provided its status is still one of `expected`
// (false otherwise: it was deleted or uploaded again meanwhile, and the newer state wins).
bool store_outcome(Services& s, const std::string& id, const IndexOutcome& out, const std::vector<std::string>& expected);

// Processes the next batch of queued documents now; false when none is queued.
bool ingest_next(Services& s);
// Marks half-done documents as queued again (after a restart).
void requeue_interrupted(Services& s);

}  // namespace vesk
