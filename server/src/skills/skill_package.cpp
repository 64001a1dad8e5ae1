/*
 * Reads and writes skills as SKILL.md files: a front matter in a small YAML subset followed by the
 * instructions. read_package takes a lone file or a zip archive, checks sizes and paths before
 * inflating, and sends each SKILL.md through parse_skill_md and then settle_slug. parse_skill_md
 * splits off the front matter, has read_front_matter turn it into JSON values and converts these
 * with the as_ helpers. write_skill_md is the counterpart, so the names and quoting it writes must
 * stay readable by the parser.
 */
#include "skills/skill_package.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "files/office.h"

namespace vesk::skills {
namespace {

using json = nlohmann::json;

// Thrown by the parsing helpers, which know nothing of status codes; parse_skill_md catches it and
// throws a PackageError with status 422 instead.
struct FrontMatterError {
  std::string message;
};

// Removes spaces and tabs only, so line breaks survive. Text made up of blanks alone gives an
// empty string.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A final newline yields one more, empty line: "a\nb\n" gives a, b and "". parse_skill_md relies
// on this to put the body together again exactly.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Counts spaces only; a line that starts with a tab has indent 0.
size_t indent_of(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

bool blank(const std::string& line) { return trim(line).empty(); }

// A plain scalar ends at " #", which starts a comment.
std::string strip_comment(const std::string& s) {
  // A # counts only at the start or after a blank, so "C#" stays whole while "a # b" becomes "a".
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return trim(s.substr(0, i));
  return trim(s);
}

// One scalar of the front matter: quoted text, or a plain word (true, false, null, or text).
json scalar(const std::string& raw, size_t line_no) {
  std::string s = trim(raw);
  // fail always throws, so the code after a check runs only when that check has passed.
  auto fail = [&](const std::string& why) { throw FrontMatterError{"Line " + std::to_string(line_no) + ": " + why}; };
  if (!s.empty() && s[0] == '"') {
    // Double-quoted YAML text uses the same escapes as JSON for everything this format writes.
    size_t end = 1;
    // A backslash skips the character after it, so \" does not end the text. With a backslash as
    // the last character end runs past the size, which the check below also catches.
    for (; end < s.size(); ++end) {
      if (s[end] == '\\') ++end;
      else if (s[end] == '"') break;
    }
    if (end >= s.size()) fail("a quoted text is not closed");
    // Parsing with exceptions off gives a discarded value on bad input. An escape JSON lacks, such
    // as \x41, is therefore refused.
    json v = json::parse(s.substr(0, end + 1), nullptr, false);
    if (v.is_discarded() || !v.is_string()) fail("a quoted text has an escape that cannot be read");
    if (!strip_comment(s.substr(end + 1)).empty()) fail("unexpected text after a quoted value");
    return v;
  }
  if (!s.empty() && s[0] == '\'') {
    std::string out;
    size_t i = 1;
    for (; i < s.size(); ++i) {
      if (s[i] == '\'') {
        // Inside single quotes a doubled quote stands for one and a backslash is ordinary text:
        // 'it''s' gives it's.
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          out += '\'';
          ++i;
        } else {
          break;
        }
      } else {
        out += s[i];
      }
    }
    if (i >= s.size()) fail("a quoted text is not closed");
    if (!strip_comment(s.substr(i + 1)).empty()) fail("unexpected text after a quoted value");
    return out;
  }
  s = strip_comment(s);
  // Only these exact spellings become booleans. Quoted words returned earlier and stay text, and
  // so do numbers, since 42 is returned as "42".
  if (s == "true" || s == "True" || s == "yes") return true;
  if (s == "false" || s == "False" || s == "no") return false;
  if (s.empty() || s == "null" || s == "~") return nullptr;
  return s;
}

// "[a, "b", c]": a flow list of scalars, without nesting.
json flow_list(const std::string& raw, size_t line_no) {
  std::string s = strip_comment(raw);
  // The caller has seen the opening bracket; the length check stops a lone "[" from passing as a
  // list.
  if (s.size() < 2 || s.back() != ']') throw FrontMatterError{"Line " + std::to_string(line_no) + ": a list is not closed with ]"};
  json out = json::array();
  std::string item;
  char quote = 0;
  // Empty items are skipped, so "[a, , b]" gives two. A quoted "" is kept, because item still
  // holds its quotes at this point.
  auto flush = [&] {
    if (!trim(item).empty()) out.push_back(scalar(item, line_no));
    item.clear();
  };
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    // Commas and brackets inside quotes are plain text: [a, "b, c"] gives a and "b, c". The quotes
    // are copied too, so that scalar can see and decode them.
    if (quote) {
      item += c;
      // The escaped character is copied along with its backslash, so \" does not close the quote.
      // The bound keeps the closing bracket out of the item.
      if (c == '\\' && quote == '"' && i + 2 < s.size()) item += s[++i];
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      item += c;
    } else if (c == ',') {
      flush();
    } else if (c == '[' || c == '{') {
      throw FrontMatterError{"Line " + std::to_string(line_no) + ": nested lists are not supported"};
    } else {
      item += c;
    }
  }
  if (quote) throw FrontMatterError{"Line " + std::to_string(line_no) + ": a quoted text is not closed"};
  flush();
  return out;
}

// The front matter as key → value (text, boolean, null or a list of scalars). A YAML subset: what
// people write by hand in a SKILL.md, and everything this server writes.
std::map<std::string, json> read_front_matter(const std::vector<std::string>& lines, size_t first_line_no) {
  std::map<std::string, json> out;
  size_t i = 0;
  auto line_no = [&](size_t at) { return first_line_no + at; };
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (blank(line) || trim(line)[0] == '#') {
      ++i;
      continue;
    }
    // Keys start in the first column. Indented lines are valid only below a key that takes a
    // block, and those are consumed further down.
    if (line[0] == ' ' || line[0] == '\t')
      throw FrontMatterError{"Line " + std::to_string(line_no(i)) + ": unexpected indentation"};
    // A line without a colon gets an empty key and fails the same check as a key with other
    // characters, such as the space in "name : x".
    size_t colon = line.find(':');
    std::string key = colon == std::string::npos ? "" : line.substr(0, colon);
    bool key_ok = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (!key_ok) throw FrontMatterError{"Line " + std::to_string(line_no(i)) + ": expected \"key: value\""};
    if (colon + 1 < line.size() && line[colon + 1] != ' ' && line[colon + 1] != '\t')
      throw FrontMatterError{"Line " + std::to_string(line_no(i)) + ": expected a space after \"" + key + ":\""};
    // A repeated key is an error, so neither value silently replaces the other.
    if (out.count(key)) throw FrontMatterError{"Line " + std::to_string(line_no(i)) + ": \"" + key + "\" is given twice"};
    std::string rest = trim(line.substr(colon + 1));
    // Keeps the key's own line for messages, as i now moves on over the lines that belong to it.
    size_t here = i++;
    if (rest == "|" || rest == "|-" || rest == "|+" || rest == ">" || rest == ">-" || rest == ">+") {
      // A block of text: the lines indented under the key, literal (|) or folded into one line (>).
      std::vector<std::string> block;
      // Zero means not known yet. The first line with text sets the indent; deeper lines keep
      // their extra spaces, shallower ones are refused.
      size_t indent = 0;
      // The block ends at the first line with text in the first column; blank lines do not end it.
      while (i < lines.size() && (blank(lines[i]) || indent_of(lines[i]) > 0)) {
        if (!blank(lines[i]) && indent == 0) indent = indent_of(lines[i]);
        if (!blank(lines[i]) && indent_of(lines[i]) < indent)
          throw FrontMatterError{"Line " + std::to_string(line_no(i)) + ": a text block is indented unevenly"};
        block.push_back(blank(lines[i]) ? "" : lines[i].substr(indent));
        ++i;
      }
      // Blank lines at the end are taken off and counted, because only the + forms put them back.
      size_t trailing = 0;
      while (!block.empty() && block.back().empty()) {
        block.pop_back();
        ++trailing;
      }
      std::string text;
      bool folded = rest[0] == '>';
      for (size_t k = 0; k < block.size(); ++k) {
        // Folding puts a space only between two lines that both have text: a and b give "a b",
        // while a, a blank line and b keep both line breaks.
        if (k > 0) text += folded && !block[k].empty() && !block[k - 1].empty() ? " " : "\n";
        text += block[k];
      }
      // A bare | or > ends the text with one newline and the - forms with none. The + forms add
      // one plus the blank lines removed: two of those make three newlines. For a bare sign
      // rest[1] is the string's terminating zero, so the next test is false.
      if (!block.empty() && rest.size() == 1) text += "\n";
      if (!block.empty() && rest[1] == '+') text += std::string(trailing + 1, '\n');
      out[key] = text;
    } else if (rest.empty() || rest[0] == '#') {
      // Either nothing (null) or a block list of "- item" lines.
      json items = json::array();
      // Tells a key with nothing below it, which becomes null, from one with list items.
      bool any = false;
      // Items may be indented or start in the first column, since a key can never begin with a
      // dash followed by a space.
      while (i < lines.size() && (blank(lines[i]) || indent_of(lines[i]) > 0 || lines[i][0] == '-')) {
        std::string t = trim(lines[i]);
        if (t.empty() || t[0] == '#') {
          ++i;
          continue;
        }
        if (t[0] != '-' || (t.size() > 1 && t[1] != ' '))
          throw FrontMatterError{"Line " + std::to_string(line_no(i)) + ": expected a list item \"- value\""};
        items.push_back(scalar(t.substr(1), line_no(i)));
        any = true;
        ++i;
      }
      out[key] = any ? items : json(nullptr);
    } else if (rest[0] == '[') {
      out[key] = flow_list(rest, line_no(here));
    } else if (rest[0] == '{') {
      throw FrontMatterError{"Line " + std::to_string(line_no(here)) + ": \"" + key + "\" cannot be a mapping"};
    } else {
      out[key] = scalar(rest, line_no(here));
    }
  }
  return out;
}

// Booleans are turned back into words because scalar has already converted them, so an unquoted
// yes arrives here as "true". Null and lists are refused, which makes a text field left empty an
// error.
std::string as_text(const json& v, const std::string& key) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  throw FrontMatterError{"\"" + key + "\" must be a text"};
}

// Null gives an empty list, so "tools:" with nothing after it means no tools. An array may hold
// texts only: a bare true among the items is refused.
std::vector<std::string> as_list(const json& v, const std::string& key) {
  std::vector<std::string> out;
  if (v.is_null()) return out;
  if (v.is_string()) {
    // "allowed-tools: kb_search, web_search" (also space-separated) is how some packages write it.
    std::string item;
    // The added comma flushes the last item. A comma followed by a space produces an empty item,
    // which is dropped, so both separators mix freely.
    for (char c : v.get<std::string>() + ",") {
      if (c == ',' || c == ' ') {
        if (!item.empty()) out.push_back(item);
        item.clear();
      } else {
        item += c;
      }
    }
    return out;
  }
  if (!v.is_array()) throw FrontMatterError{"\"" + key + "\" must be a list"};
  for (const auto& item : v) {
    if (!item.is_string()) throw FrontMatterError{"\"" + key + "\" must list texts"};
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Takes only a real boolean: an unquoted yes passes, a quoted "true" does not.
bool as_flag(const json& v, const std::string& key) {
  if (!v.is_boolean()) throw FrontMatterError{"\"" + key + "\" must be true or false"};
  return v.get<bool>();
}

// The JSON form escapes quotes and line breaks, so a value stays on one line, and scalar decodes
// it with the same library. dump throws on text that is not valid UTF-8.
std::string quoted(const std::string& s) { return json(s).dump(); }

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quoted(items[i]);
  return out + "]";
}

// Refuses empty names, absolute paths, backslashes, zero bytes, drive letters and ".." as a path
// segment.
bool unsafe_path(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return true;
  if (name.size() >= 2 && name[1] == ':') return true;  // a drive letter
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Whole segments are compared, so "a/../b" is refused but "a..b" is not.
    if (part == "..") return true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of the directory directly above: "skills/memo/SKILL.md" gives memo, and a file at the
// top gives an empty string.
std::string parent_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return base_name(path.substr(0, slash));
}

// Rounds down to whole units, so one and a half mebibytes read as 1 MB.
std::string mib(size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

// Fills the slug from the file's place when the front matter names none.
void settle_slug(ParsedSkill& p, const std::string& fallback) {
  if (p.doc.slug && valid_slug(*p.doc.slug)) return;
  // A given but malformed slug is repaired rather than replaced by the fallback: "Credit Memo"
  // becomes credit-memo, with a warning. If nothing usable remains, the skill's name is tried, and
  // if that fails too the slug stays unset.
  std::string from = p.doc.slug ? *p.doc.slug : fallback;
  std::string slug = slugify(from);
  if (slug.empty()) slug = slugify(p.doc.name);
  if (p.doc.slug) p.warnings.push_back("The identifier \"" + *p.doc.slug + "\" was changed to \"" + slug + "\"");
  p.doc.slug = slug.empty() ? std::nullopt : std::optional<std::string>(slug);
}


// Reads a little-endian number of up to four bytes, highest byte first: 50 4B gives 0x4B50. It
// checks no bounds, so the caller must know that at + bytes lies within b.
uint32_t le(std::string_view b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

// What each entry's directory record says it inflates to, read before anything is inflated. Runs after the
// archive reader accepted the directory, so its records are known to lie within the bytes.
std::map<std::string, size_t> declared_sizes(std::string_view b) {
  std::map<std::string, size_t> out;
  size_t eocd = std::string_view::npos;
  // Looks backwards for the signature of the end-of-directory record, starting 22 bytes before the
  // end, the length of that record without a comment. The subtraction is unsigned, so b must hold
  // at least 22 bytes.
  for (size_t i = b.size() - 22 + 1; i-- > 0 && b.size() - i < 65557;)
    if (le(b, i, 4) == 0x06054b50) {
      eocd = i;
      break;
    }
  if (eocd == std::string_view::npos) return out;
  size_t count = le(b, eocd + 10, 2), pos = le(b, eocd + 16, 4);
  // A directory record has 46 fixed bytes, followed by the name, the extra field and the comment.
  // Both bounds are tested before the bytes are read.
  for (size_t n = 0; n < count && pos + 46 <= b.size(); ++n) {
    size_t name_len = le(b, pos + 28, 2), extra_len = le(b, pos + 30, 2), comment_len = le(b, pos + 32, 2);
    if (pos + 46 + name_len > b.size()) break;
    std::string name(b.substr(pos + 46, name_len));
    size_t size = le(b, pos + 24, 4);
    // When a name occurs twice the larger size is kept, so the limits are checked against the
    // bigger entry.
    out[name] = std::max(out[name], size);
    pos += 46 + name_len + extra_len + comment_len;
  }
  return out;
}

}  // namespace

// Empty text selects portable, the default when a request gives no mode. Unknown text gives
// nullopt, leaving the error to the caller.
std::optional<ExportMode> export_mode(const std::string& text) {
  if (text.empty() || text == "portable") return ExportMode::Portable;
  if (text == "full") return ExportMode::Full;
  return std::nullopt;
}

bool valid_utf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    // The leading byte sets the sequence length; 0 marks a byte that cannot start a character,
    // such as a stray continuation byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    // The mask drops the length bits. For C3 A9 it leaves 3, and the loop makes 3 * 64 + 0x29 =
    // 0xE9.
    uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3f);
    }
    // Overlong forms, surrogates and values past Unicode are not text.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += len;
  }
  return true;
}

// Counts code points by skipping continuation bytes, so a two-byte letter counts once. The result
// is meaningful only for valid UTF-8.
size_t utf8_length(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++n;
  return n;
}

// Keeps ASCII letters and digits in lower case and turns each run of other bytes into one hyphen,
// with none at either end: "Credit memo: drafter" gives credit-memo-drafter. Text without such
// characters gives an empty string.
std::string slugify(const std::string& text) {
  std::string out;
  for (char c : lower(text)) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) out += c;
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  // The cut at 64 can fall right after a hyphen, which is why hyphens at the end are removed a
  // second time.
  if (out.size() > 64) out.resize(64);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// A slug is valid when slugify leaves it unchanged, so a change to slugify also changes which
// stored slugs are accepted.
bool valid_slug(const std::string& slug) { return !slug.empty() && slugify(slug) == slug; }

// Required fields that are unset are written with defaults, while slug and about are left out.
// Each field name has to be one that parse_skill_md knows, or it would come back as a warning.
std::string write_skill_md(const SkillDoc& doc, ExportMode mode) {
  std::string fm = "---\n";
  fm += "name: " + quoted(doc.name) + "\n";
  if (doc.slug) fm += "slug: " + quoted(*doc.slug) + "\n";
  fm += "description: " + quoted(doc.description.value_or("")) + "\n";
  fm += "icon: " + quoted(doc.icon.value_or("Sparkles")) + "\n";
  fm += "tools: " + quoted_list(doc.tools.value_or(std::vector<std::string>{})) + "\n";
  if (doc.about) fm += "about: " + quoted(*doc.about) + "\n";
  // A portable file lacks these four fields, so reading it leaves the matching members unset
  // instead of giving them a value.
  if (mode == ExportMode::Full) {
    fm += "knowledge_bases: " + quoted_list(doc.kb_ids.value_or(std::vector<std::string>{})) + "\n";
    // The null is written out so that reading sets has_default_model without a model, which
    // differs from a file that does not mention the field.
    fm += "default_model: " + (doc.default_model ? quoted(*doc.default_model) : std::string("null")) + "\n";
    fm += std::string("default: ") + (doc.is_default.value_or(false) ? "true" : "false") + "\n";
    fm += std::string("enabled: ") + (doc.enabled.value_or(true) ? "true" : "false") + "\n";
  }
  // One blank line sets the instructions apart; reading takes it (and the final newline) off again.
  return fm + "---\n\n" + doc.instructions + "\n";
}

ParsedSkill parse_skill_md(const std::string& input) {
  try {
    if (!valid_utf8(input)) throw FrontMatterError{"The file is not UTF-8 text"};
    std::string text = input;
    // Takes off a byte order mark, which would otherwise keep the first line from being equal to
    // ---.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // Files edited on Windows read the same as the ones written here. Every carriage return before a
    // line end (or the end of the file) goes, not only the last: what is read must read the same once
    // written out again, with the line ends of this server.
    std::string unified;
    unified.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      // j moves past a run of carriage returns. Without a run one character is copied; a run
      // before other text is kept; one before a line end or the end of the file is dropped. So
      // "a\r\r\nb" becomes "a\nb", while "a\rb" stays.
      size_t j = i;
      while (j < text.size() && text[j] == '\r') ++j;
      if (j == i) unified += text[i++];
      else if (j < text.size() && text[j] != '\n') unified.append(text, i, j - i), i = j;
      else i = j;
    }
    std::vector<std::string> lines = split_lines(unified);
    if (lines.empty() || trim(lines[0]) != "---")
      throw FrontMatterError{"The file does not start with front matter (a line of ---)"};
    // The search starts after the opening line and accepts "..." as well. Lines are trimmed first,
    // so an indented --- closes the front matter too.
    size_t close = 1;
    while (close < lines.size() && trim(lines[close]) != "---" && trim(lines[close]) != "...") ++close;
    if (close >= lines.size()) throw FrontMatterError{"The front matter is not closed with a line of ---"};
    auto fields = read_front_matter({lines.begin() + 1, lines.begin() + static_cast<long>(close)}, 2);

    ParsedSkill out;
    SkillDoc& d = out.doc;
    // The map yields its keys in sorted order, so where two spellings of a field are both given
    // the later one wins: slug over id, and knowledge_bases over kb_ids.
    for (const auto& [key, value] : fields) {
      if (key == "name") d.name = trim(as_text(value, key));
      else if (key == "slug" || key == "id") d.slug = trim(as_text(value, key));
      else if (key == "description") d.description = as_text(value, key);
      else if (key == "icon") d.icon = as_text(value, key);
      else if (key == "about") d.about = as_text(value, key);
      else if (key == "tools" || key == "tool_names" || key == "allowed-tools" || key == "allowed_tools") {
        // Four spellings mean the same field, and a second one is refused rather than merged.
        if (d.tools) throw FrontMatterError{"The tools are given twice"};
        d.tools = as_list(value, key);
      } else if (key == "knowledge_bases" || key == "kb_ids") {
        d.kb_ids = as_list(value, key);
      } else if (key == "default_model") {
        // Records that the field was present, because default_model alone cannot tell null from
        // absent.
        d.has_default_model = true;
        if (!value.is_null()) d.default_model = as_text(value, key);
      } else if (key == "default" || key == "is_default") {
        d.is_default = as_flag(value, key);
      } else if (key == "enabled") {
        d.enabled = as_flag(value, key);
      } else {
        out.warnings.push_back("The field \"" + key + "\" is not used and was left out");
      }
    }
    if (d.name.empty()) throw FrontMatterError{"The front matter has no \"name\""};

    // The instructions: everything after the closing line, less the blank line that sets them apart
    // and the file's final newline.
    std::string body;
    // Joins the lines with the breaks split_lines removed. After the closing line, "", "Do it."
    // and "" give "\nDo it.\n", and the next two steps leave "Do it.".
    for (size_t k = close + 1; k < lines.size(); ++k) body += lines[k] + (k + 1 < lines.size() ? "\n" : "");
    // Only one line break is taken off at each end, so further blank lines belong to the
    // instructions and survive a round trip.
    if (body.rfind("\n", 0) == 0) body.erase(0, 1);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    d.instructions = body;
    if (trim(body).empty()) out.warnings.push_back("The file has no instructions after the front matter");
    return out;
  } catch (const FrontMatterError& e) {
    throw PackageError{422, e.message};
  }
}

Package read_package(const std::string& filename, const std::string& bytes, const PackageLimits& limits) {
  if (bytes.size() > limits.max_upload_bytes)
    throw PackageError{413, "The package is larger than " + mib(limits.max_upload_bytes)};
  Package out;
  // The second signature is that of an archive without entries, which should take the archive path
  // instead of being parsed as text.
  bool is_zip = bytes.rfind("PK\x03\x04", 0) == 0 || bytes.rfind("PK\x05\x06", 0) == 0;
  if (!is_zip) {
    if (bytes.size() > limits.max_skill_file_bytes)
      throw PackageError{413, "A SKILL.md file may be at most " + mib(limits.max_skill_file_bytes)};
    PackageItem item{filename.empty() ? "SKILL.md" : filename, parse_skill_md(bytes)};
    // A file called skill.md says nothing about its skill, so its stem is cleared and settle_slug
    // goes on to the name. "credit-memo.md" offers credit-memo.
    std::string stem = base_name(item.filename);
    if (lower(stem) == "skill.md") stem.clear();
    else if (size_t dot = stem.find_last_of('.'); dot != std::string::npos) stem.resize(dot);
    settle_slug(item.skill, stem);
    out.items.push_back(std::move(item));
    return out;
  }

  try {
    // The archive must be opened before declared_sizes runs, as that function relies on a
    // directory the reader has accepted.
    ZipArchive zip(bytes, limits.max_total_bytes);
    std::vector<std::string> names = zip.names();
    std::map<std::string, size_t> sizes = declared_sizes(bytes);
    if (names.size() > limits.max_entries)
      throw PackageError{422, "The package holds more than " + std::to_string(limits.max_entries) + " files"};
    // This first pass covers all entries, also those never read later, and one that breaks a rule
    // refuses the whole package. Nothing has been read out of the archive by then.
    size_t declared = 0;
    for (const auto& name : names) {
      // A name need not be UTF-8: it is shown with what cannot be read replaced.
      if (unsafe_path(name))
        throw PackageError{422, "The package holds an unsafe path: " + json(name).dump(-1, ' ', false, json::error_handler_t::replace)};
      size_t size = sizes[name];
      if (size > limits.max_entry_bytes)
        throw PackageError{413, "The file " + name + " is larger than " + mib(limits.max_entry_bytes)};
      declared += size;
    }
    if (declared > limits.max_total_bytes)
      throw PackageError{413, "The package expands to more than " + mib(limits.max_total_bytes)};

    // The slugs taken so far in this package; the first skill with a slug keeps it.
    std::set<std::string> seen;
    for (const auto& name : names) {
      // Calling back() needs a non-empty name, which holds because unsafe_path refused empty ones
      // above. Case is ignored, so Skill.MD counts too.
      if (name.back() == '/' || lower(base_name(name)) != "skill.md") continue;
      // Two slashes are the most allowed: "pack/memo/SKILL.md" is read, "a/b/c/SKILL.md" is passed
      // over without an error.
      if (std::count(name.begin(), name.end(), '/') > 2) continue;  // deeper files are a skill's own material
      // From here on a failure concerns one skill only: it is listed in errors under its path and
      // the others are still read.
      try {
        if (sizes[name] > limits.max_skill_file_bytes)
          throw PackageError{413, "A SKILL.md file may be at most " + mib(limits.max_skill_file_bytes)};
        PackageItem item{name, parse_skill_md(*zip.read(name))};
        // The folder's name is the fallback slug; at the top of the archive it is empty and the
        // skill's name is used.
        settle_slug(item.skill, parent_name(name));
        // Compared after settling, so two different spellings that end in the same slug collide as
        // well. A skill left without a slug is not compared.
        if (item.skill.doc.slug && !seen.insert(*item.skill.doc.slug).second)
          throw PackageError{422, "Another skill in the package has the identifier " + *item.skill.doc.slug};
        out.items.push_back(std::move(item));
      } catch (const PackageError& e) {
        out.errors.push_back({name, e.message});
      }
    }
    if (out.items.empty() && out.errors.empty()) {
      // Nothing to import is worth saying plainly rather than previewing an empty list.
      bool any_md = std::any_of(names.begin(), names.end(), [](const std::string& n) {
        // The length test also keeps substr from starting before the name does.
        return n.size() > 3 && lower(n.substr(n.size() - 3)) == ".md";
      });
      if (!any_md) throw PackageError{422, "The package holds no SKILL.md file"};
    }
  } catch (const DocumentError& e) {
    // Errors of the archive reader become status 422. A PackageError thrown above is not caught
    // here and keeps its own status.
    throw PackageError{422, e.what()};
  }
  return out;
}

}  // namespace vesk::skills
