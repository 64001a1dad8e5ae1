/*
 * Keeps request samples and running counts per endpoint in memory and turns them into JSON figures
 * on demand. A request passes through `started`, which raises the running count for its model, and
 * then `finished`, which lowers it and adds a sample. The readers `load`, `fleet` and `snapshot`
 * first drop samples older than the window, then summarise the rest. The public methods hold
 * `mutex_` throughout, and `expire` relies on its caller holding it.
 */
#include "upstream/metrics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {
namespace {

json block(int in_flight, int64_t requests, int64_t errors, std::vector<int64_t> ttfts,
           const std::vector<double>& rates) {
  json p50 = nullptr, avg = nullptr;
  if (!ttfts.empty()) {
    std::sort(ttfts.begin(), ttfts.end());
    size_t n = ttfts.size();
    // An even count takes the mean of the two middle values in whole milliseconds: 100 and 201
    // give 150. Without any values the median stays null, not zero.
    p50 = n % 2 ? json(ttfts[n / 2]) : json((ttfts[n / 2 - 1] + ttfts[n / 2]) / 2);
  }
  if (!rates.empty()) {
    double sum = 0;
    for (double r : rates) sum += r;
    // Multiplying by 10 before rounding and dividing after keeps one decimal: 12.34 and 12.38
    // average to 12.36 and are shown as 12.4.
    avg = std::round(sum / rates.size() * 10) / 10;
  }
  return {{"in_flight", in_flight}, {"requests_total", requests}, {"errors_total", errors},
          {"ttft_ms", {{"p50", p50}}}, {"tokens_per_s", {{"avg", avg}}}};
}

// The value below which the given share of sorted values falls (nearest rank); null without values.
json percentile(std::vector<int64_t> values, double share) {
  if (values.empty()) return nullptr;
  std::sort(values.begin(), values.end());
  // Rank 1 is the smallest value. For ten values a share of 0.95 gives 9.5, rounded up to rank 10,
  // the largest; for four values 0.5 gives rank 2, so the result is a real sample and not a mean
  // as in `block`. The clamp keeps the index from going below zero.
  size_t rank = static_cast<size_t>(std::ceil(share * values.size()));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

json average(const std::vector<double>& rates) {
  if (rates.empty()) return nullptr;
  double sum = 0;
  for (double r : rates) sum += r;
  return std::round(sum / rates.size() * 10) / 10;
}

}  // namespace

void EndpointMetrics::expire(PerEndpoint& e, int64_t now_ms) {
  // Samples are added as requests finish, so the oldest are at the front and the loop can stop at
  // the first one still inside the window. A sample exactly 15 minutes (900000 ms) old is kept.
  int64_t since = now_ms - int64_t(kWindowMinutes) * 60 * 1000;
  while (!e.samples.empty() && e.samples.front().at_ms < since) e.samples.pop_front();
}

json EndpointMetrics::load(const std::string& endpoint_id, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  // An endpoint not seen before gets an empty entry here, which reads as zero counts and null
  // figures.
  auto& e = endpoints_[endpoint_id];
  expire(e, now_ms);
  int64_t errors = 0;
  std::vector<int64_t> ttfts;
  std::vector<double> rates;
  for (const auto& sample : e.samples) {
    if (sample.error) ++errors;
    // Times and rates are optional, so a request that gave none still counts in the total without
    // pulling the percentiles or the average.
    if (sample.ttft_ms) ttfts.push_back(*sample.ttft_ms);
    if (sample.tokens_per_s) rates.push_back(*sample.tokens_per_s);
  }
  int running = 0;
  for (const auto& [model, n] : e.in_flight) running += n;
  return {{"in_flight", running},
          {"ttft_ms", {{"p50", percentile(ttfts, 0.5)}, {"p95", percentile(ttfts, 0.95)}}},
          {"tokens_per_s", {{"avg", average(rates)}}},
          {"requests", {{"total", e.samples.size()}, {"errors", errors}}}};
}

json EndpointMetrics::fleet(int64_t now_ms) {
  std::lock_guard lock(mutex_);
  int running = 0;
  int64_t requests = 0, errors = 0;
  std::vector<int64_t> ttfts;
  std::vector<double> rates;
  // Values from all endpoints are pooled before the median is taken; a median of the endpoints'
  // own medians would give a quiet endpoint the same weight as a busy one.
  for (auto& [id, e] : endpoints_) {
    expire(e, now_ms);
    for (const auto& [model, n] : e.in_flight) running += n;
    for (const auto& sample : e.samples) {
      ++requests;
      if (sample.error) ++errors;
      if (sample.ttft_ms) ttfts.push_back(*sample.ttft_ms);
      if (sample.tokens_per_s) rates.push_back(*sample.tokens_per_s);
    }
  }
  return block(running, requests, errors, ttfts, rates);
}

void EndpointMetrics::started(const std::string& endpoint_id, const std::string& model) {
  std::lock_guard lock(mutex_);
  ++endpoints_[endpoint_id].in_flight[model];
}

void EndpointMetrics::finished(const std::string& endpoint_id, const std::string& model, int64_t now_ms, bool error,
                               std::optional<int64_t> ttft_ms, std::optional<double> tokens_per_s) {
  std::lock_guard lock(mutex_);
  auto& e = endpoints_[endpoint_id];
  // A model's entry is erased when its count reaches zero, so the map holds only running models. A
  // missing entry is tolerated, as `forget` may have removed it while the request ran.
  if (auto it = e.in_flight.find(model); it != e.in_flight.end() && --it->second <= 0) e.in_flight.erase(it);
  // The loop below caps the list at 20000 samples, so under heavy traffic the figures can cover
  // less than the full window.
  e.samples.push_back({now_ms, model, error, ttft_ms, tokens_per_s});
  while (e.samples.size() > 20000) e.samples.pop_front();
}

json EndpointMetrics::snapshot(const std::string& endpoint_id, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  auto& e = endpoints_[endpoint_id];
  expire(e, now_ms);

  struct Acc {
    int64_t requests = 0, errors = 0;
    std::vector<int64_t> ttfts;
    std::vector<double> rates;
  };
  Acc all;
  std::map<std::string, Acc> per;
  for (const auto& sample : e.samples) {
    // Each sample is added twice, to the endpoint's total and to its model. The pointer into `per`
    // stays valid because a map does not move its elements on insertion.
    for (Acc* a : {&all, &per[sample.model]}) {
      ++a->requests;
      if (sample.error) ++a->errors;
      if (sample.ttft_ms) a->ttfts.push_back(*sample.ttft_ms);
      if (sample.tokens_per_s) a->rates.push_back(*sample.tokens_per_s);
    }
  }
  int running = 0;
  for (const auto& [model, n] : e.in_flight) {
    running += n;
    per[model];  // a model with requests running shows even before its first one ends
  }
  json out = block(running, all.requests, all.errors, all.ttfts, all.rates);
  out["window_minutes"] = kWindowMinutes;
  json per_model = json::object();
  for (auto& [model, a] : per) {
    // A model with finished requests but none running has no entry here and is shown with 0 in
    // flight.
    auto it = e.in_flight.find(model);
    per_model[model] = block(it == e.in_flight.end() ? 0 : it->second, a.requests, a.errors, a.ttfts, a.rates);
  }
  out["per_model"] = per_model;
  return out;
}

// Drops samples and running counts together, so the endpoint also disappears from the fleet
// figures.
void EndpointMetrics::forget(const std::string& endpoint_id) {
  std::lock_guard lock(mutex_);
  endpoints_.erase(endpoint_id);
}

}  // namespace vesk
