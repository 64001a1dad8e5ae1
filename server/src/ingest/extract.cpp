/*
 * Turns the bytes of an uploaded file into plain UTF-8 text, split into pages where the format has
 * them. extract_text picks a reader from the extension: Poppler for PDF, the office readers for
 * docx, xlsx and pptx, and otherwise a decoder for text, with HTML markup removed afterwards. Text
 * that goes through to_utf8 leaves it without NUL bytes, whichever encoding it came in. Readers
 * report trouble by returning an Extraction with an outcome and a reason, and exceptions derived
 * from std::exception are turned into the same form, so callers look at the outcome instead of
 * catching.
 */
#include "ingest/extract.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include "files/office.h"
#include "ingest/limits.h"

namespace vesk {
namespace {

// Pages past this count are left out without an error; the text of the earlier pages is still
// returned.
constexpr size_t kMaxPdfPages = 5000;

// The part after the last dot, in lower case: "Report.PDF" gives "pdf". A leading dot, a trailing
// dot or no dot gives no extension, so ".env" and "notes." both count as having none.
std::string extension_of(const std::string& filename) {
  auto dot = filename.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == filename.size()) return "";
  return lower_ascii(filename.substr(dot + 1));
}

// Zero, surrogates and values past the Unicode range become U+FFFD, so a numeric entity cannot put
// a NUL or an unencodable value into the text. Example: 0x20AC takes the three-byte branch and is
// written as E2 82 AC.
void append_utf8(std::string& out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8_length(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
  // continuation byte or anything else that starts no sequence gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  if (n == 2 && c < 0xC2) return 0;  // overlong
  return n;
}

// Where "</name" starts (any case) at or after `from`, or the end of the text.
size_t find_closing(const std::string& html, const std::string& name, size_t from) {
  // `name` must already be in lower case, since only the text's side is lowered.
  for (size_t at = html.find("</", from); at != std::string::npos; at = html.find("</", at + 2)) {
    if (at + 2 + name.size() > html.size()) break;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k)
      same = tolower(static_cast<unsigned char>(html[at + 2 + k])) == name[k];
    if (same) return at;
  }
  return html.size();
}

bool looks_binary(const std::string& bytes) {
  return std::memchr(bytes.data(), '\0', std::min<size_t>(bytes.size(), 64 * 1024)) != nullptr;
}

// Being listed is not a condition for being read as text: extract_text uses the list to word a
// refusal and to let such files past its ZIP signature check.
const std::set<std::string>& text_extensions() {
  static const std::set<std::string> s = {
      "txt", "text", "md", "markdown", "rst", "adoc", "org", "log", "csv", "tsv", "json", "jsonl", "ndjson", "yaml",
      "yml", "toml", "ini", "cfg", "conf", "env", "xml", "svg", "tex", "srt", "vtt", "py", "js", "mjs", "cjs", "ts",
      "tsx", "jsx", "c", "h", "cc", "cpp", "hpp", "cs", "go", "rs", "java", "kt", "swift", "rb", "php", "pl", "r",
      "sql", "sh", "bash", "zsh", "ps1", "bat", "css", "scss", "less", "vue", "svelte", "lua", "dart", "scala", "m",
      "properties", "gradle", "dockerfile", "makefile", "cmake", "proto", "graphql"};
  return s;
}

Extraction text_of(std::string text) {
  Extraction e;
  e.pages.push_back({std::nullopt, std::move(text)});
  return e;
}

Extraction failed(Extraction::Outcome outcome, std::string reason) {
  Extraction e;
  e.outcome = outcome;
  e.reason = std::move(reason);
  return e;
}

void quiet_poppler() {
  static std::once_flag once;
  // Poppler reports every oddity of a damaged file on standard error; the status carries the outcome.
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

Extraction pdf_text(const std::string& bytes) {
  quiet_poppler();
  // Poppler takes the length as an int, so a larger size must be refused before the cast below
  // narrows it.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return failed(Extraction::Outcome::Error, "The PDF is too large to read");
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc) return failed(Extraction::Outcome::Error, "The PDF could not be read: the file is damaged or not a PDF");
  if (doc->is_locked()) return failed(Extraction::Outcome::Error, "The PDF is password-protected");
  Extraction e;
  int pages = doc->pages();
  for (int i = 0; i < pages && static_cast<size_t>(i) < kMaxPdfPages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    // A page that fails to load is left out, yet later pages keep their true numbers because the
    // number comes from the index, not from the size of the list.
    if (!page) continue;
    auto bytes_utf8 = page->text().to_utf8();
    e.pages.push_back({i + 1, to_utf8(std::string(bytes_utf8.begin(), bytes_utf8.end()))});
  }
  return e;
}

// A table row as one line of text, its cells apart: "Retail | 12 000 000 | Gyumri". Passages then keep a
// row's values together, as a reader of the table sees them.
std::string row_line(const std::vector<std::string>& cells) {
  std::string line;
  for (const auto& cell : cells) {
    std::string flat = cell;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    // Blank cells are dropped, separator included: "Retail", "", "12" becomes "Retail | 12". A row
    // of blank cells gives an empty line, which the callers skip.
    if (flat.find_first_not_of(" \t") == std::string::npos) continue;
    line += (line.empty() ? "" : " | ") + flat;
  }
  return line;
}

// The last branch reads pptx without testing for it, so callers must pass one of the three
// extensions. Documents and workbooks come back as one entry without a page; slides are numbered
// from 1.
Extraction office_text(const std::string& ext, const std::string& bytes) {
  try {
    Extraction e;
    if (ext == "docx") {
      std::string text;
      for (const auto& block : docx_blocks(bytes)) {
        if (!block.table) {
          text += block.text + "\n";
          continue;
        }
        for (const auto& row : block.rows)
          if (auto line = row_line(row); !line.empty()) text += line + "\n";
        text += "\n";
      }
      e.pages.push_back({std::nullopt, std::move(text)});
    } else if (ext == "xlsx") {
      std::string text;
      for (const auto& sheet : xlsx_sheets(bytes)) {
        text += sheet.name + "\n";
        for (const auto& row : sheet.rows)
          if (auto line = row_line(row); !line.empty()) text += line + "\n";
        text += "\n";
      }
      e.pages.push_back({std::nullopt, std::move(text)});
    } else {
      auto slides = pptx_slides(bytes);
      for (size_t i = 0; i < slides.size(); ++i) e.pages.push_back({static_cast<int>(i + 1), std::move(slides[i])});
    }
    return e;
  } catch (const DocumentError& err) {
    return failed(Extraction::Outcome::Error, err.what());
  }
}

// The format to save a file of an old or other office format as, so that it is indexed.
std::string indexed_format_for(const std::string& ext) {
  if (ext == "xls" || ext == "ods") return "xlsx";
  if (ext == "ppt" || ext == "odp") return "pptx";
  return "docx";
}

}  // namespace

std::string to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < bytes.size()) {
    size_t n = utf8_length(bytes, i);
    if (n == 0) {
      // Latin-1 byte values equal their code points, so a lone 0xE9 is written as C3 A9. Only this
      // one byte is consumed; decoding tries again at the next.
      append_utf8(out, static_cast<unsigned char>(bytes[i]));
      ++i;
    } else if (n == 1 && bytes[i] == '\0') {
      ++i;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

std::string html_to_text(const std::string& html) {
  static const std::set<std::string> blocks = {
      "p", "div", "br", "li", "ul", "ol", "tr", "table", "section", "article", "header", "footer", "nav", "aside",
      "h1", "h2", "h3", "h4", "h5", "h6", "pre", "blockquote", "title", "dt", "dd", "figcaption", "hr", "main", "form"};
  static const std::set<std::string> cells = {"td", "th"};
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      if (html.compare(i, 4, "<!--") == 0) {
        size_t end = html.find("-->", i + 4);
        i = end == std::string::npos ? html.size() : end + 3;
        continue;
      }
      size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      size_t k = i + 1;
      bool closing = k < end && html[k] == '/';
      if (closing) ++k;
      std::string name;
      while (k < end && (isalnum(static_cast<unsigned char>(html[k])) != 0)) name += static_cast<char>(tolower(html[k++]));
      i = end + 1;
      // The body of these elements is skipped up to the closing tag, because it may hold "<" that
      // is not markup. The loop then meets that closing tag as an ordinary one, and since it is
      // closing it cannot start another skip.
      if (!closing && (name == "script" || name == "style" || name == "noscript" || name == "template")) {
        i = find_closing(html, name, i);
        continue;
      }
      if (blocks.count(name)) out += '\n';
      else if (cells.count(name) && !closing) out += '\t';
      continue;
    }
    if (c == '&') {
      size_t semi = html.find(';', i);
      // The distance limit keeps an ampersand in running text from being paired with a semicolon
      // far away. An entity that is not recognised falls through and its "&" is copied as it
      // stands.
      if (semi != std::string::npos && semi - i <= 10) {
        std::string ent = html.substr(i + 1, semi - i - 1);
        static const std::pair<const char*, unsigned long> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
            {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026}, {"laquo", 0xAB}, {"raquo", 0xBB},
            {"copy", 0xA9}, {"euro", 0x20AC}, {"rsquo", 0x2019}, {"lsquo", 0x2018}, {"ldquo", 0x201C}, {"rdquo", 0x201D}};
        bool done = false;
        for (const auto& [n, cp] : named)
          if (ent == n) {
            append_utf8(out, cp);
            done = true;
          }
        if (!done && ent.size() > 1 && ent[0] == '#') {
          bool hex = ent[1] == 'x' || ent[1] == 'X';
          std::string digits = ent.substr(hex ? 2 : 1);
          // At most seven digits, so std::stoul cannot overflow; values that are still too large
          // become U+FFFD in append_utf8. Example: "&#x41;" leaves the digits "41", read in base
          // 16 as 65, "A".
          bool valid = !digits.empty() && digits.size() <= 7 &&
                       std::all_of(digits.begin(), digits.end(), [hex](char d) {
                         return hex ? isxdigit(static_cast<unsigned char>(d)) != 0 : isdigit(static_cast<unsigned char>(d)) != 0;
                       });
          if (valid) {
            append_utf8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
            done = true;
          }
        }
        if (done) {
          i = semi + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

Extraction extract_text(const std::string& filename, const std::string& bytes) {
  std::string ext = extension_of(filename);
  std::string base = lower_ascii(filename.substr(filename.find_last_of("/\\") + 1));
  try {
    if (ext == "pdf") return pdf_text(bytes);
    if (ext == "docx" || ext == "xlsx" || ext == "pptx") return office_text(ext, bytes);
    if (ext == "doc" || ext == "xls" || ext == "ppt" || ext == "rtf" || ext == "odt" || ext == "ods" || ext == "odp")
      return failed(Extraction::Outcome::Skipped, "." + ext + " files are not indexed; save as ." + indexed_format_for(ext) + " or PDF");
    static const std::set<std::string> images = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "heic", "avif", "ico"};
    if (images.count(ext)) return failed(Extraction::Outcome::Skipped, "images are not indexed (no text to read)");
    bool html = ext == "html" || ext == "htm" || ext == "xhtml";
    bool known = html || text_extensions().count(ext) || base == "dockerfile" || base == "makefile" || base == "readme";
    if (looks_binary(bytes))
      return failed(Extraction::Outcome::Skipped, known ? "binary content in a text file" : "not a text file");
    // Catches ZIP-based formats without a reader here that show no NUL byte near the start;
    // without this test they would be indexed as text.
    if (!known && !ext.empty() && bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0)
      return failed(Extraction::Outcome::Skipped, "unsupported file type (." + ext + ")");
    // Runs before html_to_text, so that the code points appended for entities join text that is
    // already UTF-8.
    std::string text = to_utf8(bytes);
    return text_of(html ? html_to_text(text) : std::move(text));
  } catch (const std::exception& e) {
    return failed(Extraction::Outcome::Error, std::string("The file could not be read: ") + e.what());
  }
}

}  // namespace vesk
