/*
 * Supplies the current time in milliseconds since the Unix epoch, shifted by an adjustable offset,
 * and converts such values to and from ISO 8601 text. Output is in UTC with three decimals; input
 * may omit seconds and zone, and text that does not fit yields an empty result.
 */
#include "core/clock.h"

#include <cstdio>
#include <ctime>

namespace vesk {

int64_t Clock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offset_ms_.load();
}

std::string iso_from_ms(int64_t ms) {
  time_t secs = static_cast<time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes second -1 plus
  // 999 ms, printed as 23:59:59.999.
  if (millis < 0) { millis += 1000; --secs; }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

std::optional<int64_t> ms_from_iso(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, n = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &y, &mo, &d, &h, &mi, &n) != 5) return std::nullopt;
  size_t pos = static_cast<size_t>(n);
  double sec = 0;
  if (pos < text.size() && text[pos] == ':') {
    size_t start = ++pos;
    while (pos < text.size() && (isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '.')) ++pos;
    if (pos == start) return std::nullopt;
    sec = std::stod(text.substr(start, pos - start));
  }
  int64_t offset_min = 0;
  if (pos < text.size()) {
    char c = text[pos];
    if (c == 'Z' || c == 'z') {
      ++pos;
    } else if (c == '+' || c == '-') {
      int oh = 0, om = 0;
      if (std::sscanf(text.c_str() + pos + 1, "%2d:%2d", &oh, &om) != 2) return std::nullopt;
      offset_min = (c == '+' ? 1 : -1) * (oh * 60 + om);
      // An offset must fill exactly six characters, as "+02:00" does; a shorter "+2:00" overshoots
      // the end and fails the length check below.
      pos += 6;
    } else {
      return std::nullopt;
    }
  }
  if (pos != text.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec >= 61) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  int64_t base = static_cast<int64_t>(timegm(&tm));
  // Local time minus offset gives UTC: 10:00+02:00 is 08:00Z. Adding 0.5 rounds to the nearest
  // millisecond, so 5.0006 s gives 5001.
  return (base - offset_min * 60) * 1000 + static_cast<int64_t>(sec * 1000 + 0.5);
}

}  // namespace vesk
