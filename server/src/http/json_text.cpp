#include "http/json_text.h"

namespace vesk {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence starting at `p` (a byte of 0x80 or more), or 0.
size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so none of
  // them may start a sequence.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;       // no overlong forms
    else if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    else if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads of p[1] and beyond, which would otherwise pass the end of a
  // truncated sequence.
  if (static_cast<size_t>(end - p) < n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

// The character of the well-formed sequence of `n` bytes at `p`, as one or two \u escapes.
void append_escaped_sequence(std::string& out, const unsigned char* p, size_t n) {
  static constexpr unsigned kLead[] = {0, 0, 0x1F, 0x0F, 0x07};
  unsigned cp = p[0] & kLead[n];
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  if (cp < 0x10000) return append_u_escape(out, cp);
  cp -= 0x10000;
  append_u_escape(out, 0xD800 + (cp >> 10));
  append_u_escape(out, 0xDC00 + (cp & 0x3FF));
}

// The bytes of 0x80 or more at `p`: one character, written as UTF-8 or escaped, or U+FFFD for a byte
// that starts no well-formed sequence. Answers how many bytes it took.
size_t append_beyond_ascii(std::string& out, const unsigned char* p, const unsigned char* end, bool ascii) {
  size_t n = utf8_sequence(p, end);
  if (n == 0) {
    if (ascii) append_u_escape(out, 0xFFFD);
    else out.append(kReplacement);
    return 1;
  }
  if (ascii) append_escaped_sequence(out, p, n);
  else out.append(reinterpret_cast<const char*>(p), n);
  return n;
}

}  // namespace

void append_json_text_ascii(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && *p < 0x80) ++p;
    if (p > run) out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p < end) p += append_beyond_ascii(out, p, end, true);
  }
}

void append_json_string(std::string& out, std::string_view s, bool ascii) {
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Runs of plain ASCII go in one copy.
    const auto* run = p;
    while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
    if (p > run) out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    if (c >= 0x80) {
      p += append_beyond_ascii(out, p, end, ascii);
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    ++p;
  }
  out.push_back('"');
}

void append_json_value(std::string& out, const nlohmann::json& v) {
  if (v.is_string()) return append_json_string(out, v.get_ref<const std::string&>());
  out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string checked_json_column(std::string_view name) {
  std::string n(name);
  return "CASE WHEN typeof(" + n + ") = 'text' AND json_valid(" + n + ") THEN " + n + " END AS " + n;
}

}  // namespace vesk
