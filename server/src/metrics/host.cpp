/*
 * Gathers load, memory and disk figures of the Linux host and turns them into one JSON object.
 * File contents pass as plain text to parsers that return null for what they cannot read, so an
 * absent file ends as null or zero in the answer, not as an error. Only the CPU share needs state
 * between calls: it comes from the difference of two /proc/stat readings, and the sampler keeps
 * the last one under its mutex.
 */
#include "metrics/host.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vesk {
namespace {

// Copies to the end of the stream because files under /proc report no useful size. An unopenable
// file gives an empty string, which the parsers treat like unreadable text.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The value of "Name:   N kB" lines, in bytes.
std::optional<uint64_t> kb_field(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The colon belongs to the comparison and the match starts at the line's first character, so
    // "Cached" does not pick up "SwapCached:".
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    uint64_t value = 0;
    if (!(fields >> value)) return std::nullopt;
    std::string unit;
    fields >> unit;
    // "MemTotal: 16 kB" gives 16384; a number without that unit is taken as bytes already.
    return unit == "kB" ? value * 1024 : value;
  }
  return std::nullopt;
}

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rounds by scaling: 12.345 with one decimal becomes 123.45, then 123, then 12.3.
json number_or_null(const std::optional<double>& v, int decimals) {
  if (!v) return nullptr;
  double f = std::pow(10.0, decimals);
  return std::round(*v * f) / f;
}

}  // namespace

std::optional<CpuTimes> parse_proc_stat(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    // Only the summary line matches; the per-core lines "cpu0", "cpu1" are other words and are
    // skipped.
    if (name != "cpu") continue;
    CpuTimes t;
    uint64_t v;
    int index = 0;
    while (fields >> v) {
      // user nice system idle iowait irq softirq steal (guest time is already inside user and nice)
      if (index < 8) t.total += v;
      if (index == 3 || index == 4) t.idle += v;
      ++index;
    }
    // With fewer than four numbers the idle column is absent, and a busy share could not be worked
    // out.
    if (index < 4) return std::nullopt;
    return t;
  }
  return std::nullopt;
}

std::optional<double> cpu_percent(const CpuTimes& before, const CpuTimes& after) {
  // The counters are unsigned: one that ran backwards would wrap to a huge difference, and an
  // unchanged total would divide by zero.
  if (after.total <= before.total || after.idle < before.idle) return std::nullopt;
  double total = double(after.total - before.total);
  // Idle time is capped at the total so the share cannot turn negative.
  double idle = std::min(total, double(after.idle - before.idle));
  // A total of 300 with 200 idle gives 333.3, rounded to 333, so 33.3 percent.
  return std::round((total - idle) / total * 1000) / 10;
}

std::optional<MemoryUse> parse_meminfo(const std::string& text) {
  auto total = kb_field(text, "MemTotal");
  if (!total || *total == 0) return std::nullopt;
  uint64_t available;
  if (auto a = kb_field(text, "MemAvailable")) {
    available = *a;
  } else {
    available = kb_field(text, "MemFree").value_or(0) + kb_field(text, "Buffers").value_or(0) + kb_field(text, "Cached").value_or(0);
  }
  // The cap keeps the unsigned subtraction from wrapping when more is reported available than
  // exists.
  return MemoryUse{*total, *total - std::min(*total, available)};
}

std::optional<uint64_t> parse_vm_rss(const std::string& text) { return kb_field(text, "VmRSS"); }

std::optional<uint64_t> parse_memory_limit(const std::string& text, uint64_t host_total) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word) || word == "max") return std::nullopt;
  // std::stoull accepts a leading minus sign and wraps the value, so only plain digits go on to
  // it.
  if (word.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  uint64_t value;
  try {
    value = std::stoull(word);
  } catch (const std::exception&) {
    return std::nullopt;  // beyond 64 bits: no limit that means anything
  }
  // cgroup v1 writes "no limit" as the largest page-aligned value; a limit above the host's memory limits nothing.
  if (value == 0 || (host_total > 0 && value >= host_total)) return std::nullopt;
  return value;
}

std::optional<LoadAverage> parse_loadavg(const std::string& text) {
  std::istringstream in(text);
  LoadAverage l;
  if (!(in >> l.one >> l.five >> l.fifteen)) return std::nullopt;
  return l;
}

// The lock is held through the sleep as well, so simultaneous callers take turns and each works on
// a consistent pair of readings.
std::optional<double> CpuSampler::percent() {
  std::lock_guard lock(mutex_);
  auto now = parse_proc_stat(read_file("/proc/stat"));
  if (!now) return std::nullopt;
  int64_t at = steady_ms();
  // A reading taken a moment ago says little: measure over at least a quarter second.
  if (!last_ || at - last_ms_ < 250) {
    // The reading just taken becomes the starting point and replaces an absent or too recent one.
    // The time is read again after the sleep so that it belongs to the second reading.
    CpuTimes before = *now;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    now = parse_proc_stat(read_file("/proc/stat"));
    if (!now) return std::nullopt;
    last_ = before;
    at = steady_ms();
  }
  auto result = cpu_percent(*last_, *now);
  // Saved even when the result is null, so the next call measures from here.
  last_ = now;
  last_ms_ = at;
  return result;
}

json host_metrics(CpuSampler& sampler, const std::string& data_path) {
  auto load = parse_loadavg(read_file("/proc/loadavg"));
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  json cpu = {{"percent", number_or_null(sampler.percent(), 1)},
              {"load_1", load ? json(load->one) : json(nullptr)},
              {"load_5", load ? json(load->five) : json(nullptr)},
              {"load_15", load ? json(load->fifteen) : json(nullptr)},
              {"cores", cores > 0 ? json(cores) : json(nullptr)}};

  auto mem = parse_meminfo(read_file("/proc/meminfo"));
  uint64_t total = mem ? mem->total : 0;
  // The v2 file is asked first, v1 only when that yields no limit. A total of zero, from
  // unreadable meminfo, switches off the comparison with the host's memory.
  std::optional<uint64_t> limit = parse_memory_limit(read_file("/sys/fs/cgroup/memory.max"), total);
  if (!limit) limit = parse_memory_limit(read_file("/sys/fs/cgroup/memory/memory.limit_in_bytes"), total);
  json memory = {{"used_bytes", mem ? mem->used : 0},
                 {"total_bytes", total},
                 {"process_rss_bytes", parse_vm_rss(read_file("/proc/self/status")).value_or(0)},
                 {"limit_bytes", limit ? json(*limit) : json(nullptr)}};

  // The disk that holds the database; a database in memory lives beside the working directory.
  std::error_code ec;
  std::filesystem::path where = data_path.empty() || data_path == ":memory:" ? std::filesystem::current_path(ec)
                                                                                : std::filesystem::path(data_path).parent_path();
  // A bare file name such as "app.db" has an empty parent path, which stands for the working
  // directory.
  if (where.empty()) where = ".";
  where = std::filesystem::absolute(where, ec);
  struct statvfs fs{};
  bool measured = statvfs(where.c_str(), &fs) == 0;
  // Block counts are widened to 64 bits before multiplying by the fragment size, their unit.
  // f_bavail leaves out blocks reserved for root.
  json disk = {{"free_bytes", measured ? uint64_t(fs.f_bavail) * fs.f_frsize : 0},
               {"total_bytes", measured ? uint64_t(fs.f_blocks) * fs.f_frsize : 0},
               {"path", where.string()}};
  return {{"cpu", cpu}, {"memory", memory}, {"disk", disk}};
}

}  // namespace vesk
