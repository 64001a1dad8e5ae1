#include "usage/usage.h"

#include <cstdio>
#include <regex>

#include "core/clock.h"
#include "core/services.h"

namespace vesk {
namespace {

constexpr int64_t kDayMs = 86400000;
const char* const kCounts[] = {"requests", "prompt_tokens", "completion_tokens", "reasoning_tokens", "tool_calls", "errors"};

// A calendar day that really exists: the round trip through a time gives the same text back.
std::optional<std::string> day_of(const std::string& text) {
  static const std::regex day("\\d{4}-\\d{2}-\\d{2}");
  if (std::regex_match(text, day)) {
    auto ms = ms_from_iso(text + "T00:00:00Z");
    if (ms && utc_day(*ms) == text) return text;
    return std::nullopt;
  }
  if (auto ms = ms_from_iso(text)) return utc_day(*ms);
  return std::nullopt;
}

// The grouping column comes from this fixed table, never from the request text.
const char* group_column(UsageGroup g) {
  switch (g) {
    case UsageGroup::Department: return "department_id";
    case UsageGroup::User: return "user_id";
    case UsageGroup::Model: return "model";
    case UsageGroup::Day: return "day";
  }
  return "department_id";
}

std::string csv_field(std::string text) {
  // A spreadsheet would run a cell that starts like a formula; names come from people, so they never may.
  if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos) text = "'" + text;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::string utc_day(int64_t ms, int days) { return iso_from_ms(ms + int64_t(days) * kDayMs).substr(0, 10); }

void record_usage(Services& s, const UsageEntry& e, int64_t at_ms) {
  try {
    s.db.exec(
        "INSERT INTO usage_records (at_ms, day, user_id, department_id, model, prompt_tokens, completion_tokens, "
        "reasoning_tokens, tool_calls, errors) "
        "VALUES (?, ?, ?, (SELECT department_id FROM users WHERE id = ?), ?, ?, ?, ?, ?, ?)",
        {at_ms, utc_day(at_ms), e.user_id, e.user_id, e.model, std::max<int64_t>(0, e.prompt_tokens),
         std::max<int64_t>(0, e.completion_tokens), std::max<int64_t>(0, e.reasoning_tokens),
         std::max<int64_t>(0, e.tool_calls), e.error ? 1 : 0});
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "usage: not recorded: %s\n", ex.what());
  }
}

std::optional<UsageGroup> usage_group(const std::string& name) {
  if (name == "department") return UsageGroup::Department;
  if (name == "user") return UsageGroup::User;
  if (name == "model") return UsageGroup::Model;
  if (name == "day") return UsageGroup::Day;
  return std::nullopt;
}

DayRange usage_range(const std::optional<std::string>& from, const std::optional<std::string>& to, int64_t now_ms) {
  DayRange r{utc_day(now_ms, -29), utc_day(now_ms)};
  auto take = [](const std::optional<std::string>& text, const char* name, std::string& into) {
    if (!text || text->empty()) return;
    auto day = day_of(*text);
    if (!day) throw HttpError(400, std::string(name) + " must be a date (YYYY-MM-DD) or an ISO time");
    into = *day;
  };
  take(from, "from", r.from);
  take(to, "to", r.to);
  if (r.from > r.to) throw HttpError(400, "from must not be after to");
  return r;
}

json usage_table(Services& s, const DayRange& range, UsageGroup group) {
  std::string column = group_column(group);
  // Labels are looked up after grouping, so the scan reads only the covering index.
  std::string label = group == UsageGroup::Department ? "(SELECT name FROM departments WHERE id = g.key)"
                      : group == UsageGroup::User     ? "(SELECT display_name FROM users WHERE id = g.key)"
                                                      : "g.key";
  std::string order = group == UsageGroup::Day ? "g.key" : "g.requests DESC, g.key";
  auto rows = s.db.query(
      "SELECT g.*, " + label + " AS label FROM (SELECT " + column + " AS key, COUNT(*) AS requests, "
      "SUM(prompt_tokens) AS prompt_tokens, SUM(completion_tokens) AS completion_tokens, "
      "SUM(reasoning_tokens) AS reasoning_tokens, SUM(tool_calls) AS tool_calls, SUM(errors) AS errors "
      "FROM usage_records WHERE day BETWEEN ? AND ? GROUP BY " + column + ") g ORDER BY " + order,
      {range.from, range.to});
  json out = json::array();
  json totals = json::object();
  for (const char* c : kCounts) totals[c] = 0;
  for (auto& row : rows) {
    // Without a department (or a user or model that is gone) the key is empty and the label says what is known.
    std::string key = row["key"].is_string() ? row["key"].get<std::string>() : "";
    std::string text = row["label"].is_string() ? row["label"].get<std::string>() : key;
    json item = {{"key", key}, {"label", text}};
    for (const char* c : kCounts) {
      int64_t n = row[c].is_number() ? row[c].get<int64_t>() : 0;
      item[c] = n;
      totals[c] = totals[c].get<int64_t>() + n;
    }
    out.push_back(std::move(item));
  }
  return {{"rows", out}, {"totals", totals}};
}

json usage_per_day(Services& s, int64_t now_ms) {
  std::string first = utc_day(now_ms, -29), last = utc_day(now_ms);
  std::map<std::string, int64_t> counts;
  for (const auto& row : s.db.query("SELECT day, COUNT(*) AS n FROM usage_records WHERE day BETWEEN ? AND ? GROUP BY day",
                                    {first, last}))
    counts[row["day"].get<std::string>()] = row["n"].get<int64_t>();
  json rows = json::array();
  for (int i = -29; i <= 0; ++i) {
    std::string day = utc_day(now_ms, i);
    rows.push_back({{"key", day}, {"label", day}, {"requests", counts.count(day) ? counts[day] : 0}});
  }
  return {{"rows", rows}};
}

std::string usage_csv(const json& table, UsageGroup group) {
  std::string out = "key,label";
  for (const char* c : kCounts) out += std::string(",") + c;
  out += "\r\n";
  auto line = [&](const std::string& key, const std::string& label, const json& counts) {
    out += csv_field(key) + "," + csv_field(label);
    for (const char* c : kCounts) out += "," + std::to_string(counts.value(c, int64_t(0)));
    out += "\r\n";
  };
  for (const auto& row : table["rows"]) {
    std::string label = row["label"];
    if (label.empty() && group == UsageGroup::Department) label = "No department";
    line(row["key"], label, row);
  }
  if (table.contains("totals")) line("", "Total", table["totals"]);
  return out;
}

}  // namespace vesk
