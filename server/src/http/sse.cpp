/*
 * Writes server-sent events to a StreamWriter and applies the armed test fault on the way. Both
 * event and finish send through raw, which counts body bytes to place the splits. Once a write
 * fails or the stream is cut, open_ stays false and later calls write nothing.
 */
#include "http/sse.h"

#include <chrono>
#include <thread>

namespace vesk {

bool SseEmitter::raw(const std::string& bytes) {
  if (!open_) return false;
  size_t pos = 0;
  // Split points inside this piece become separate writes with a short pause, so the client
  // really receives them as separate chunks.
  while (fault_ && next_split_ < fault_->split_at.size()) {
    size_t at = fault_->split_at[next_split_];
    // Offsets count from the start of the whole body and are used in ascending order; one already
    // passed is dropped.
    if (at < written_ + pos) { ++next_split_; continue; }
    if (at >= written_ + bytes.size()) break;
    // With 100 bytes written, a 50-byte piece and a split at 120, this sends 20 bytes, pauses,
    // then sends 30.
    size_t cut = at - written_;
    if (cut > pos) {
      if (!out_.write(bytes.substr(pos, cut - pos))) return open_ = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    pos = cut;
    ++next_split_;
  }
  if (pos < bytes.size() && !out_.write(bytes.substr(pos))) return open_ = false;
  written_ += bytes.size();
  return true;
}

bool SseEmitter::event(const std::string& name, const json& data) {
  if (!open_) return false;
  // Checked before writing, so 0 cuts ahead of the first event. Extras are not counted in events_.
  if (fault_ && fault_->cut_after_events >= 0 && events_ >= fault_->cut_after_events) {
    out_.abort();
    return open_ = false;
  }
  if (fault_ && fault_->extras) {
    if (!raw(": keep-alive\n\n")) return false;
    if (events_ % 2 == 1 && !raw("event: heartbeat\ndata: {\"unknown\":true}\n\n")) return false;
  }
  std::string frame = "event: " + name + "\ndata: " + data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
  if (!raw(frame)) return false;
  ++events_;
  return true;
}

bool SseEmitter::finish() {
  if (!open_) return false;
  if (fault_ && fault_->extras) return raw("data: [DONE]\n\n");
  return true;
}

}  // namespace vesk
