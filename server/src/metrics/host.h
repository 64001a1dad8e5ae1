#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

// Readers of the Linux host's own accounts. The parsers take the file text, so they are tested on fixtures.

// Jiffies of the first "cpu" line of /proc/stat: all of them and the idle ones (idle + iowait).
struct CpuTimes {
  uint64_t total = 0, idle = 0;
};
std::optional<CpuTimes> parse_proc_stat(const std::string& text);
// Busy share between two readings in percent, one decimal; null when no time passed.
std::optional<double> cpu_percent(const CpuTimes& before, const CpuTimes& after);

// Bytes of /proc/meminfo: total and used (total − available; older kernels: − free − buffers − cached).
struct MemoryUse {
  uint64_t total = 0, used = 0;
};
std::optional<MemoryUse> parse_meminfo(const std::string& text);

// Resident bytes from /proc/self/status ("VmRSS: N kB").
std::optional<uint64_t> parse_vm_rss(const std::string& text);

// A cgroup memory limit: "max" (v2) or a value at the page-rounded top of the range (v1) is no limit.
std::optional<uint64_t> parse_memory_limit(const std::string& text, uint64_t host_total);

// Load averages of /proc/loadavg.
struct LoadAverage {
  double one = 0, five = 0, fifteen = 0;
};
std::optional<LoadAverage> parse_loadavg(const std::string& text);

// Keeps the previous CPU reading so each call reports the load since the one before; the first call
// measures over a short interval instead.
class CpuSampler {
 public:
  std::optional<double> percent();

 private:
  std::mutex mutex_;
  std::optional<CpuTimes> last_;
  int64_t last_ms_ = 0;
};

// host: {cpu, memory, disk} of the system metrics, the disk measured where `data_path` lives.
json host_metrics(CpuSampler& cpu, const std::string& data_path);

}  // namespace vesk
