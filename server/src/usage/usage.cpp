#include "usage/usage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <string_view>
#include <unordered_map>

#include "core/clock.h"
#include "core/services.h"

namespace vesk {
namespace {

constexpr int64_t kDayMs = 86400000;
const char* const kCounts[] = {"requests", "prompt_tokens", "completion_tokens", "reasoning_tokens", "tool_calls", "errors"};
// The six counts of a usage row, in the order of kCounts.
using Counts = std::array<int64_t, 6>;

// Lets the group table be searched by the text of a row without copying it into a string first.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A calendar day that really exists: the round trip through a time gives the same text back.
std::optional<std::string> day_of(const std::string& text) {
  static const std::regex day("\\d{4}-\\d{2}-\\d{2}");
  if (std::regex_match(text, day)) {
    auto ms = ms_from_iso(text + "T00:00:00Z");
    if (ms && utc_day(*ms) == text) return text;
    return std::nullopt;
  }
  // A full time is reduced to its UTC day, so a time with an offset may land on the neighbouring
  // date.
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

// The apostrophe is added before quoting, so =1,2 becomes "'=1,2" with both protections. Inner
// quotes are doubled: a "b" turns into "a ""b""".
std::string csv_field(std::string text) {
  // A spreadsheet would run a cell that starts like a formula; names come from people, so they never may.
  if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos) text = "'" + text;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

// The first ten characters of the ISO text are the date. A negative number of days goes back in
// time.
std::string utc_day(int64_t ms, int days) { return iso_from_ms(ms + int64_t(days) * kDayMs).substr(0, 10); }

// The department is looked up at the time of writing, so a user who moves later leaves old usage
// with the former department. Negative counts are stored as 0. A failed insert is only logged, so
// that it cannot break the answer it belongs to.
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

// Both ends are included, so going back 29 days gives a default of 30. Each bound falls back on
// its own: giving only a "to" that lies before the default start is refused.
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
  // Comparing text works because the days have a fixed width with the year first.
  if (r.from > r.to) throw HttpError(400, "from must not be after to");
  return r;
}

json usage_table(Services& s, const DayRange& range, UsageGroup group) {
  // Days lead the covering index, so the database sums them in index order. Any other grouping is summed
  // here, in one pass over the range's part of the index: a GROUP BY would have the database sort every
  // record of the range by that column first, which over a long history takes most of the answer's time.
  // Without a department (or with a model left empty) the key is empty.
  const std::string sql =
      group == UsageGroup::Day
          ? "SELECT day, COUNT(*), SUM(prompt_tokens), SUM(completion_tokens), SUM(reasoning_tokens), SUM(tool_calls), "
            "SUM(errors) FROM usage_records WHERE day BETWEEN ? AND ? GROUP BY day"
          : "SELECT " + std::string(group_column(group)) +
                ", 1, prompt_tokens, completion_tokens, reasoning_tokens, tool_calls, errors "
                "FROM usage_records WHERE day BETWEEN ? AND ?";
  std::unordered_map<std::string, Counts, TextHash, std::equal_to<>> groups;
  s.db.each(sql, {range.from, range.to}, [&](const Db::Row& r) {
    std::string_view key = r.text(0);
    auto at = groups.find(key);
    if (at == groups.end()) at = groups.emplace(std::string(key), Counts{}).first;
    for (int i = 0; i < 6; ++i) at->second[i] += r.integer(i + 1);
  });

  // Departments and people are shown by name; a key whose record is gone shows as itself.
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> names;
  if (group == UsageGroup::Department || group == UsageGroup::User) {
    const char* sql = group == UsageGroup::Department ? "SELECT id, name FROM departments WHERE name IS NOT NULL"
                                                      : "SELECT id, display_name FROM users WHERE display_name IS NOT NULL";
    s.db.each(sql, {}, [&](const Db::Row& r) { names.emplace(std::string(r.text(0)), std::string(r.text(1))); });
  }

  std::vector<std::pair<const std::string*, const Counts*>> order;
  order.reserve(groups.size());
  for (const auto& [key, counts] : groups) order.emplace_back(&key, &counts);
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (group != UsageGroup::Day && (*a.second)[0] != (*b.second)[0]) return (*a.second)[0] > (*b.second)[0];
    return *a.first < *b.first;
  });

  json out = json::array();
  Counts totals{};
  for (const auto& [key, counts] : order) {
    auto name = names.find(*key);
    json item = {{"key", *key}, {"label", name != names.end() ? name->second : *key}};
    for (int i = 0; i < 6; ++i) {
      item[kCounts[i]] = (*counts)[i];
      totals[i] += (*counts)[i];
    }
    out.push_back(std::move(item));
  }
  json sums = json::object();
  for (int i = 0; i < 6; ++i) sums[kCounts[i]] = totals[i];
  return {{"rows", out}, {"totals", sums}};
}

json usage_per_day(Services& s, int64_t now_ms) {
  std::string first = utc_day(now_ms, -29), last = utc_day(now_ms);
  std::map<std::string, int64_t> counts;
  for (const auto& row : s.db.query("SELECT day, COUNT(*) AS n FROM usage_records WHERE day BETWEEN ? AND ? GROUP BY day",
                                    {first, last}))
    counts[row["day"].get<std::string>()] = row["n"].get<int64_t>();
  json rows = json::array();
  // The query returns no row for a day without requests, so the list is built from the calendar
  // and always has 30 entries, oldest first.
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
