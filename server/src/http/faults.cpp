/*
 * Parses JSON fault descriptions and keeps the armed faults in one list, shared between threads
 * under a single mutex. Requests consume faults in arming order through take, which hands back a
 * copy. Arming a fault with a hold name closes that gate, but take doesn't wait: its caller passes
 * the name to wait_open, which sleeps until release, clear or the time limit. All gates share one
 * condition variable, so each wake-up makes every waiter recheck its own gate.
 */
#include "http/faults.h"

#include <algorithm>

namespace vesk {

Fault Fault::from_json(const json& plan) {
  if (!plan.is_object()) throw HttpError::validation("body", "Value error, a fault is a JSON object");
  Fault f;
  f.path = require_string(plan, "path");
  if (f.path.front() != '/') throw HttpError::validation("path", "Value error, path must start with /");
  if (auto m = optional_string(plan, "method")) {
    std::string up;
    for (char c : *m) up += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    f.method = up;
  }
  if (auto m = optional_string(plan, "match")) {
    if (*m != "exact" && *m != "prefix") throw HttpError::validation("match", "Value error, exact or prefix", *m);
    f.prefix = *m == "prefix";
  }
  // Absent and null both give nullopt, which leaves the field's default in place. The range is
  // checked as long long before narrowing, so a count of 4294967297 is refused instead of becoming
  // 1.
  auto int_field = [&](const char* name, int lo, int hi) -> std::optional<int> {
    auto it = plan.find(name);
    if (it == plan.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer() || it->get<long long>() < lo || it->get<long long>() > hi)
      throw HttpError::validation(name, "Value error, out of range", *it);
    return it->get<int>();
  };
  if (auto c = int_field("count", 1, 1000000)) f.count = *c;
  f.status = int_field("status", 100, 599);
  if (auto d = int_field("delay_ms", 0, 600000)) f.delay_ms = *d;
  if (plan.contains("body")) f.body = plan["body"];
  if (auto h = optional_string(plan, "hold")) {
    if (h->empty() || h->size() > 64) throw HttpError::validation("hold", "Value error, a gate name of 1 to 64 characters", *h);
    f.hold = *h;
  }
  if (auto it = plan.find("stream"); it != plan.end() && !it->is_null()) {
    if (!it->is_object()) throw HttpError::validation("stream", "Value error, stream is an object");
    StreamFault s;
    if (auto c = it->find("cut_after_events"); c != it->end() && !c->is_null()) {
      if (!c->is_number_integer() || c->get<int>() < 0)
        throw HttpError::validation("stream", "Value error, cut_after_events is a count", *c);
      s.cut_after_events = c->get<int>();
    }
    if (auto sp = it->find("split_at"); sp != it->end() && !sp->is_null()) {
      if (!sp->is_array()) throw HttpError::validation("stream", "Value error, split_at is a list of offsets");
      for (const auto& o : *sp) {
        if (!o.is_number_integer() || o.get<long long>() < 0)
          throw HttpError::validation("stream", "Value error, split_at holds byte offsets", o);
        s.split_at.push_back(o.get<size_t>());
      }
      // Offsets may be listed in any order: [9, 3] is stored as [3, 9]. Duplicates stay.
      std::sort(s.split_at.begin(), s.split_at.end());
    }
    if (auto e = it->find("extras"); e != it->end() && e->is_boolean()) s.extras = e->get<bool>();
    f.stream = s;
  }
  return f;
}

void FaultRegistry::arm(Fault f) {
  std::lock_guard lock(mutex_);
  // This closes the gate again even if it was released earlier, so a release has to follow the
  // arming to let requests through.
  if (!f.hold.empty()) gates_[f.hold] = false;
  faults_.push_back(std::move(f));
}

void FaultRegistry::clear() {
  {
    std::lock_guard lock(mutex_);
    faults_.clear();
    // Held requests work from their own copies of a fault, so emptying the list alone would leave
    // them waiting.
    for (auto& [name, open] : gates_) open = true;
  }
  opened_.notify_all();
}

void FaultRegistry::release(const std::string& gate) {
  {
    std::lock_guard lock(mutex_);
    gates_[gate] = true;
  }
  opened_.notify_all();
}

void FaultRegistry::wait_open(const std::string& gate, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ++waiting_[gate];
  // The mutex is given up while sleeping, so release and clear can get in. A gate without an entry
  // counts as open, and a timeout returns just like an opening.
  opened_.wait_for(lock, limit, [&] {
    auto it = gates_.find(gate);
    return it == gates_.end() || it->second;
  });
  --waiting_[gate];
}

int FaultRegistry::waiting(const std::string& gate) const {
  std::lock_guard lock(mutex_);
  auto it = waiting_.find(gate);
  return it == waiting_.end() ? 0 : it->second;
}

size_t FaultRegistry::size() const {
  std::lock_guard lock(mutex_);
  return faults_.size();
}

std::optional<Fault> FaultRegistry::take(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->method && *it->method != method) continue;
    // The prefix test is plain text and ignores segment borders: "/api/run" also matches
    // "/api/runs".
    bool hit = it->prefix ? path.compare(0, it->path.size(), it->path) == 0 : path == it->path;
    if (!hit) continue;
    // Copied first because erase destroys the element. With count 2, the first take leaves 1 and
    // the second removes the fault.
    Fault f = *it;
    if (--it->count <= 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

}  // namespace vesk
