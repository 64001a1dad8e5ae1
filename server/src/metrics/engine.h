#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "http/http_types.h"
#include "upstream/openai_client.h"

namespace vesk {

// The figures an inference engine publishes in Prometheus text form, read for the engines that name
// their metrics with a known prefix (vLLM, SGLang, llama.cpp). Series of several models add up; the cache
// use is the fullest one. Null when the text carries none of them.
// {kind, gpu_cache_usage, requests_running, requests_waiting, prompt_tokens_total, generation_tokens_total}
json parse_engine_metrics(const std::string& text);

// Reads each endpoint's engine figures at most every few seconds: the server page polls every 5 s and an
// endpoint's metrics page must not take a share of its capacity.
class EngineMetricsCache {
 public:
  static constexpr int64_t kFreshMs = 4000;
  static constexpr int kTimeoutMs = 1500;
  json get(const UpstreamTarget& target, int64_t now_ms);

 private:
  struct Entry {
    int64_t at_ms = 0;
    json value;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;  // by endpoint id and base URL
};

}  // namespace vesk
