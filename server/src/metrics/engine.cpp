/*
 * Reads the metrics page of an inference server and reduces it to one small record, whichever
 * supported engine produced it. The parser gathers samples by metric name, then looks for each
 * engine's prefixed names in turn. EngineMetricsCache puts a short-lived cache in front of the
 * fetch, so frequent callers do not each cause a request.
 */
#include "metrics/engine.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vesk {
namespace {

struct EngineNames {
  const char* kind;
  const char* prefix;
  const char* cache;
  const char* running;
  const char* waiting;
  const char* prompt;
  const char* generated;
};

const EngineNames kEngines[] = {
    {"vLLM", "vllm:", "gpu_cache_usage_perc", "num_requests_running", "num_requests_waiting", "prompt_tokens_total",
     "generation_tokens_total"},
    {"SGLang", "sglang:", "token_usage", "num_running_reqs", "num_queue_reqs", "prompt_tokens_total", "generation_tokens_total"},
    {"llama.cpp", "llamacpp:", "kv_cache_usage_ratio", "requests_processing", "requests_deferred", "prompt_tokens_total",
     "tokens_predicted_total"},
};

// Folds samples that share a name but differ in labels. Two models with 2 and 3 running requests
// count as 5, while cache usages of 0.4 and 0.7 are reported as 0.7, since adding ratios would
// mean nothing.
struct Series {
  double sum = 0, max = 0;
  bool seen = false;
};

}  // namespace

json parse_engine_metrics(const std::string& text) {
  std::map<std::string, Series> series;  // by full metric name
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t name_end = line.find_first_of("{ \t");
    if (name_end == std::string::npos || name_end == 0) continue;
    std::string name = line.substr(0, name_end);
    size_t value_at = name_end;
    if (line[name_end] == '{') {
      // Label values may hold "}" inside quotes; the value follows the last closing brace.
      value_at = line.rfind('}');
      if (value_at == std::string::npos || value_at < name_end) continue;
      ++value_at;
    }
    // Just the first word after the name and labels is taken, so a timestamp behind the value is
    // ignored.
    std::istringstream rest(line.substr(value_at));
    std::string word;
    if (!(rest >> word)) continue;
    double value;
    try {
      size_t used = 0;
      value = std::stod(word, &used);
      if (used != word.size()) continue;
    } catch (const std::exception&) {
      continue;
    }
    // stod accepts "NaN" and "Inf"; a single one would spoil the sum for the whole name.
    if (!std::isfinite(value)) continue;
    Series& s = series[name];
    // The first sample sets the maximum outright, so a negative value is not hidden by the initial
    // 0.
    s.max = s.seen ? std::max(s.max, value) : value;
    s.sum += value;
    s.seen = true;
  }
  for (const auto& e : kEngines) {
    std::string p = e.prefix;
    auto find = [&](const char* key) -> const Series* {
      auto it = series.find(p + key);
      return it == series.end() ? nullptr : &it->second;
    };
    const Series* cache = find(e.cache);
    // vLLM renamed its cache figure; either name counts.
    if (!cache && p == "vllm:") cache = find("kv_cache_usage_perc");
    const Series *running = find(e.running), *waiting = find(e.waiting), *prompt = find(e.prompt), *generated = find(e.generated);
    // One known metric is enough to settle on an engine, and the first match in table order wins.
    if (!cache && !running && !waiting && !prompt && !generated) continue;
    // A missing token total becomes null, unlike the request counts below, which fall back to 0.
    auto whole = [](const Series* s) { return s ? json(int64_t(std::llround(s->sum))) : json(nullptr); };
    return {{"kind", e.kind},
            {"gpu_cache_usage", cache ? json(cache->max) : json(nullptr)},
            {"requests_running", running ? int64_t(std::llround(running->sum)) : 0},
            {"requests_waiting", waiting ? int64_t(std::llround(waiting->sum)) : 0},
            {"prompt_tokens_total", whole(prompt)},
            {"generation_tokens_total", whole(generated)}};
  }
  return nullptr;
}

json EngineMetricsCache::get(const UpstreamTarget& target, int64_t now_ms) {
  std::string key = target.id + "\n" + target.base_url;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end() && now_ms - it->second.at_ms < kFreshMs) return it->second.value;
  }
  // Read outside the lock: a slow endpoint must not hold up the others.
  OpenAiClient client(target, kTimeoutMs);
  UpstreamReply reply = client.get_engine_metrics();
  json value = reply.ok() ? parse_engine_metrics(reply.body) : json(nullptr);
  std::lock_guard lock(mutex_);
  // Failures are stored as null too, so an endpoint that is down is not asked again until kFreshMs
  // has passed. Callers that miss together each fetch, and the last to finish sets the entry.
  entries_[key] = {now_ms, value};
  return value;
}

}  // namespace vesk
