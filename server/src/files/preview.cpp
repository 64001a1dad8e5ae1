/*
 * Turns the bytes of a stored item into the JSON record a viewer renders, and maps file names to
 * media types. build_preview chooses a kind from the extension and the MIME type, then fills
 * content for text-like kinds or tables for spreadsheets; images and PDFs carry neither. Text is
 * capped by bytes and sheets by rows, and either cut is reported through truncated. The only state
 * kept between calls is constant lookup tables.
 */
#include "files/preview.h"

#include <map>

#include "files/office.h"

namespace vesk {
namespace {

// Takes what follows the last dot, lower-cased: "Report.PDF" gives "pdf" and "a.tar.gz" gives
// "gz". A name without a dot, or ending in one, gives an empty string, which is no key in either
// lookup table.
std::string extension(const std::string& filename) {
  auto dot = filename.rfind('.');
  if (dot == std::string::npos || dot + 1 == filename.size()) return "";
  std::string ext = filename.substr(dot + 1);
  // tolower is undefined for negative values, so bytes above 0x7F must pass through unsigned char
  // first.
  for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext;
}

const std::map<std::string, std::string>& code_languages() {
  static const std::map<std::string, std::string> table = {
      {"py", "python"}, {"js", "javascript"}, {"mjs", "javascript"}, {"ts", "typescript"}, {"tsx", "tsx"},
      {"jsx", "jsx"}, {"c", "c"}, {"h", "c"}, {"cpp", "cpp"}, {"cc", "cpp"}, {"hpp", "cpp"}, {"go", "go"},
      {"rs", "rust"}, {"java", "java"}, {"kt", "kotlin"}, {"swift", "swift"}, {"rb", "ruby"}, {"php", "php"},
      {"sql", "sql"}, {"sh", "bash"}, {"bash", "bash"}, {"yaml", "yaml"}, {"yml", "yaml"}, {"toml", "toml"},
      {"xml", "xml"}, {"css", "css"}, {"scss", "scss"}, {"cs", "csharp"}, {"r", "r"}, {"ini", "ini"},
      {"dockerfile", "dockerfile"}};
  return table;
}

// Cuts at the limit without splitting a UTF-8 sequence.
std::string utf8_prefix(const std::string& s, size_t limit, bool& cut) {
  cut = s.size() > limit;
  if (!cut) return s;
  // s[end] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut moves
  // back, so the whole character is dropped. With limit 4 and "abc" plus a three-byte character,
  // s[4] is a continuation byte, end becomes 3 and "abc" remains.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// One pass over the text with a quoted flag. Inside quotes, separators and line breaks are cell
// text and a doubled quote yields one quote. A quote opens a quoted cell only while the cell is
// still empty; later it is an ordinary character. Rows may differ in length.
std::vector<std::vector<std::string>> parse_delimited(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  // any records that the current line held something, even if the cell is empty: a line of just ""
  // still yields a row with one empty cell, while a blank line yields none.
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') { cell += '"'; ++i; }
      else if (ch == '"') quoted = false;
      else cell += ch;
      continue;
    }
    if (ch == '"' && cell.empty()) { quoted = true; any = true; }
    else if (ch == sep) { row.push_back(cell); cell.clear(); any = true; }
    else if (ch == '\n' || ch == '\r') {
      // CRLF counts as one line end; a lone CR or LF also ends the row.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !cell.empty()) { row.push_back(cell); rows.push_back(row); }
      row.clear(); cell.clear(); any = false;
    } else { cell += ch; any = true; }
  }
  // Emits the last row when the text does not end in a line break, or when a quote was never
  // closed.
  if (any || !cell.empty()) { row.push_back(cell); rows.push_back(row); }
  return rows;
}

json sheet_json(const std::string& name, std::vector<std::vector<std::string>> rows, bool& truncated, bool cut_already = false) {
  // cut_already carries a cut made by the reader that supplied the rows. Exactly 500 rows are not
  // a cut, 501 are. The caller's truncated flag is only ever raised, so one cut sheet marks the
  // whole workbook.
  bool cut = cut_already || rows.size() > kPreviewRowLimit;
  if (rows.size() > kPreviewRowLimit) rows.resize(kPreviewRowLimit);
  truncated = truncated || cut;
  return {{"name", name}, {"rows", rows}, {"truncated", cut}};
}

}  // namespace

std::string mime_for_filename(const std::string& filename) {
  static const std::map<std::string, std::string> table = {
      {"md", "text/markdown"}, {"markdown", "text/markdown"}, {"html", "text/html"}, {"htm", "text/html"},
      {"txt", "text/plain"}, {"log", "text/plain"}, {"csv", "text/csv"}, {"tsv", "text/tab-separated-values"},
      {"json", "application/json"}, {"pdf", "application/pdf"}, {"png", "image/png"}, {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"}, {"bmp", "image/bmp"},
      {"avif", "image/avif"}, {"svg", "image/svg+xml"}, {"zip", "application/zip"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"odt", "application/vnd.oasis.opendocument.text"}, {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"odp", "application/vnd.oasis.opendocument.presentation"},
      {"py", "text/x-python"}, {"js", "text/javascript"}, {"ts", "text/x-typescript"}, {"sql", "application/sql"},
      {"yaml", "application/yaml"}, {"yml", "application/yaml"}, {"xml", "application/xml"}, {"css", "text/css"},
      {"sh", "application/x-sh"}};
  auto it = table.find(extension(filename));
  return it == table.end() ? "application/octet-stream" : it->second;
}

bool is_full_html_mime(const std::string& mime) {
  std::string base = mime.substr(0, mime.find(';'));
  // For a blank value find_first_not_of returns npos, so everything is erased; on the next line
  // npos + 1 wraps to 0, which is harmless on an empty string.
  base.erase(0, base.find_first_not_of(" \t"));
  base.erase(base.find_last_not_of(" \t") + 1);
  for (char& c : base) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return base == "text/html" || base == "application/xhtml+xml";
}

json build_preview(const StoredItem& item) {
  std::string ext = extension(item.filename);
  std::string mime = item.mime.empty() ? mime_for_filename(item.filename) : item.mime;
  std::string base_mime = mime.substr(0, mime.find(';'));
  json p = {{"source", item.source},
            {"id", item.id},
            {"title", item.title.empty() ? item.filename : item.title},
            {"filename", item.filename},
            {"mime", mime},
            {"size_bytes", item.bytes.size()},
            {"language", nullptr},
            {"truncated", false},
            {"content", nullptr},
            {"tables", json::array()},
            {"download_url", item.download_url}};
  bool cut = false;
  // Shared by the kinds that show the item's own bytes. size_bytes keeps the full size even when
  // content is shortened here.
  auto text = [&](const char* kind) {
    p["kind"] = kind;
    p["content"] = utf8_prefix(item.bytes, kPreviewTextLimit, cut);
    p["truncated"] = cut;
  };
  // The first matching branch wins, so order matters: "notes.md" stored as text/html is still
  // shown as markdown, and the broad image/ and text/ prefixes come after the specific types.
  if (ext == "md" || ext == "markdown" || base_mime == "text/markdown") {
    text("markdown");
  } else if (is_full_html_mime(mime) || ext == "html" || ext == "htm") {
    text("html");
  } else if (ext == "docx" || ext == "pptx") {
    // Documents and slides become HTML fragments: the viewer shows them without scripts, tables as tables.
    auto html = ext == "docx" ? docx_to_html(item.bytes) : pptx_to_html(item.bytes);
    if (!html) {
      p["kind"] = "unsupported";
    } else {
      p["kind"] = "html";
      p["content"] = utf8_prefix(*html, kPreviewTextLimit, cut);
      p["truncated"] = cut;
    }
  } else if (ext == "csv" || ext == "tsv" || base_mime == "text/csv") {
    bool truncated = false;
    p["kind"] = "table";
    p["tables"] = json::array({sheet_json(item.filename, parse_delimited(item.bytes, ext == "tsv" ? '\t' : ','), truncated)});
    p["truncated"] = truncated;
  } else if (ext == "xlsx") {
    auto sheets = xlsx_read(item.bytes);
    if (!sheets) {
      p["kind"] = "unsupported";
    } else {
      bool truncated = false;
      p["kind"] = "table";
      // Each sheet is limited on its own, and the rows are moved out because sheets is not used
      // again.
      for (auto& sh : *sheets) p["tables"].push_back(sheet_json(sh.name, std::move(sh.rows), truncated, sh.truncated));
      p["truncated"] = truncated;
    }
  } else if (ext == "json" || base_mime == "application/json") {
    text("json");
  } else if (base_mime.rfind("image/", 0) == 0) {
    p["kind"] = "image";
  } else if (ext == "pdf" || base_mime == "application/pdf") {
    p["kind"] = "pdf";
  } else if (code_languages().count(ext)) {
    // Must precede the text/ test: "a.py" maps to text/x-python and would otherwise be shown as
    // plain text without a language.
    text("code");
    p["language"] = code_languages().at(ext);
  } else if (base_mime.rfind("text/", 0) == 0) {
    text("text");
  } else {
    p["kind"] = "unsupported";
  }
  return p;
}

}  // namespace vesk
