/*
 * Turns extracted pages into passages for indexing. Each page is first reduced to folded lines,
 * which are then packed together until the target size is reached; a line longer than the maximum
 * is cut up by itself. Sizes are counted in bytes, and nothing is carried from one page to the
 * next.
 */
#include "ingest/chunks.h"

namespace vesk {
namespace {

// Lines of the text with whitespace folded; empty lines dropped.
std::vector<std::string> folded_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool space = false;
  auto flush = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
    space = false;
  };
  for (char c : text) {
    if (c == '\n' || c == '\f' || c == '\v') {
      flush();
    } else if (c == ' ' || c == '\t' || c == '\r') {
      // Only remembers the gap; the space is written when another character follows, so lines
      // neither start nor end with one.
      space = !line.empty();
    } else {
      if (space) line += ' ';
      space = false;
      line += c;
    }
  }
  flush();
  return lines;
}

// Cuts before `limit` at the last space, or at the last character boundary when there is none.
size_t cut_point(const std::string& s, size_t limit) {
  // A space in the first half is ignored, as it would leave a very short passage: with a limit of
  // 900 it must lie past byte 450.
  size_t at = s.rfind(' ', limit);
  if (at != std::string::npos && at > limit / 2) return at;
  at = limit;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at == 0 ? limit : at;
}

}  // namespace

std::vector<Chunk> make_chunks(const std::vector<ExtractedPage>& pages, size_t target, size_t max) {
  std::vector<Chunk> out;
  for (const auto& page : pages) {
    std::string current;
    auto emit = [&] {
      if (!current.empty()) out.push_back({page.page, current});
      current.clear();
    };
    for (std::string line : folded_lines(page.text)) {
      // Needs target to be at least 1 and no larger than max, so that every cut falls inside the
      // line and shortens it.
      while (line.size() > max) {
        emit();
        size_t at = cut_point(line, target);
        out.push_back({page.page, line.substr(0, at)});
        line.erase(0, at);
        if (!line.empty() && line[0] == ' ') line.erase(0, 1);
      }
      // The 1 is the joining line break: 800 + 1 + 700 is 1501, over a max of 1500, so the 800
      // bytes go out first.
      if (!current.empty() && current.size() + 1 + line.size() > max) emit();
      if (!current.empty()) current += '\n';
      current += line;
      if (current.size() >= target) emit();
    }
    emit();
  }
  return out;
}

}  // namespace vesk
