#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/db.h"

namespace vesk {

// Values read from the database's watched tables (Db::watch_tables), kept in memory so that the reads every
// request makes of rarely changed rows (its session, role grants, the endpoints and their models) neither
// wait for the database nor build their rows again. A kept value serves only while no watched table has
// changed since it was read: a revoked session or grant or a disabled endpoint is read anew by the next
// request after the change. Keys name what they hold ("grants:" + role id); one key always holds values of
// one type.
class KeptReads {
 public:
  template <typename T, typename Read>
  T get(Db& db, const std::string& key, Read&& read) {
    // Taken before the read: a change made meanwhile moves the version on, so the value is never served.
    uint64_t version = db.watched_version();
    {
      std::lock_guard lock(mutex_);
      if (auto it = entries_.find(key); it != entries_.end() && it->second.version == version)
        return *std::static_pointer_cast<const T>(it->second.value);
    }
    T value = read();
    // A read inside a transaction may see writes that are undone later, one in a snapshot an earlier commit.
    if (db.reads_latest()) {
      std::lock_guard lock(mutex_);
      // Values of older versions are never served again: dropped rather than left to pile up.
      if (entries_.size() >= kMaxEntries) entries_.clear();
      entries_[key] = Entry{version, std::make_shared<const T>(value)};
    }
    return value;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  struct Entry {
    uint64_t version = 0;
    std::shared_ptr<const void> value;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace vesk
