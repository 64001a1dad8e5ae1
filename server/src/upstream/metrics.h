#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

// Live routing figures per endpoint and model over a rolling window, kept in memory: they describe the
// traffic of the running server, not history (usage records are the lasting account).
class EndpointMetrics {
 public:
  static constexpr int kWindowMinutes = 15;
  void started(const std::string& endpoint_id, const std::string& model);
  void finished(const std::string& endpoint_id, const std::string& model, int64_t now_ms, bool error,
                std::optional<int64_t> ttft_ms, std::optional<double> tokens_per_s);
  // {window_minutes, in_flight, requests_total, errors_total, ttft_ms: {p50}, tokens_per_s: {avg}, per_model}
  json snapshot(const std::string& endpoint_id, int64_t now_ms);
  // Load of one endpoint as the server page shows it:
  // {in_flight, ttft_ms: {p50, p95}, tokens_per_s: {avg}, requests: {total, errors}}
  json load(const std::string& endpoint_id, int64_t now_ms);
  // The whole fleet over the window: {in_flight, requests_total, errors_total, ttft_ms: {p50}, tokens_per_s: {avg}}
  json fleet(int64_t now_ms);
  void forget(const std::string& endpoint_id);

 private:
  struct Sample {
    int64_t at_ms;
    std::string model;
    bool error;
    std::optional<int64_t> ttft_ms;
    std::optional<double> tokens_per_s;
  };
  struct PerEndpoint {
    std::deque<Sample> samples;
    std::map<std::string, int> in_flight;  // by model
  };
  void expire(PerEndpoint& e, int64_t now_ms);
  std::mutex mutex_;
  std::map<std::string, PerEndpoint> endpoints_;
};

}  // namespace vesk
