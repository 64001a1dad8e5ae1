#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// What one answer cost: the lasting account of use, kept apart from the live routing figures.
struct UsageEntry {
  std::string user_id;
  std::string model;
  int64_t prompt_tokens = 0;
  int64_t completion_tokens = 0;
  int64_t reasoning_tokens = 0;
  int64_t tool_calls = 0;
  bool error = false;
};

// Stores one answer's usage at `at_ms`, with the asker's department as it is at that moment (a later
// move to another department does not rewrite history). Never throws: usage must not break a chat.
void record_usage(Services& s, const UsageEntry& entry, int64_t at_ms);

enum class UsageGroup { Department, User, Model, Day };
std::optional<UsageGroup> usage_group(const std::string& name);

// An inclusive range of UTC days, "YYYY-MM-DD".
struct DayRange {
  std::string from, to;
};
// The range a request asks for: each bound a day or an ISO time (taken as its UTC day); a missing or
// empty bound defaults to the 30 days ending today. 400 on anything else, or when from is after to.
DayRange usage_range(const std::optional<std::string>& from, const std::optional<std::string>& to, int64_t now_ms);

// {rows: [{key, label, requests, prompt_tokens, completion_tokens, reasoning_tokens, tool_calls, errors}], totals}
json usage_table(Services& s, const DayRange& range, UsageGroup group);
// {rows: [{key, label, requests}]}: each of the 30 days ending today, oldest first, days without use as 0.
json usage_per_day(Services& s, int64_t now_ms);
// The table as a CSV file (header line, one line per row, then the totals). Grouped by department, the row of
// usage without one is labelled "No department", as the console shows it.
std::string usage_csv(const json& table, UsageGroup group);

// "YYYY-MM-DD" of the UTC day `days` after (or before) the day of `ms`.
std::string utc_day(int64_t ms, int days = 0);

}  // namespace vesk
