#pragma once
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// ZIP archives (deflate), and the Office formats built on them that previews and ingestion read.
struct ZipEntry {
  std::string name;
  std::string data;
};
std::string zip_write(const std::vector<ZipEntry>& entries);

// A file that cannot be read as the format it claims; the text says why, for people.
struct DocumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Total bytes an Office document may inflate to. A few hundred kilobytes of zeros compress a thousandfold,
// so every read is bounded by what the whole document expands to, not by what one entry claims.
constexpr size_t kOfficeInflateBudget = 64u << 20;

// Reads an archive's directory and inflates only the entries asked for, within one budget for the archive.
class ZipArchive {
 public:
  // Throws DocumentError when the bytes are not a readable archive. `bytes` must outlive the reader.
  ZipArchive(std::string_view bytes, size_t budget = kOfficeInflateBudget);
  bool has(const std::string& name) const { return items_.count(name) > 0; }
  std::vector<std::string> names() const { return order_; }
  // The entry's bytes; nothing when absent. Throws DocumentError when broken or over the budget.
  std::optional<std::string> read(const std::string& name);

 private:
  struct Item {
    uint16_t method = 0;
    size_t packed = 0, size = 0, data_at = 0;
  };
  std::string_view bytes_;
  std::map<std::string, Item> items_;
  std::vector<std::string> order_;  // names as the archive lists them
  size_t budget_;  // bytes still allowed to inflate
  size_t limit_;   // the budget at the start, for the message
};

// Every entry; nothing when the bytes are not a readable archive (or expand past 256 MiB in all).
std::optional<std::vector<ZipEntry>> zip_read(const std::string& bytes);

// Spreadsheet columns end at XFD (16 384), rows at 1 048 576.
constexpr size_t kXlsxMaxColumns = 16384;
// Cells (empty padding included) one workbook read may hold; past it sheets come back truncated.
constexpr size_t kXlsxCellBudget = 1'000'000;

struct Sheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;
  bool truncated = false;  // the cell budget ran out inside this sheet
};
std::string xlsx_write(const std::vector<Sheet>& sheets);
// Every sheet in workbook order with its cells as text. Throws DocumentError when not a workbook.
std::vector<Sheet> xlsx_sheets(const std::string& bytes);
// As above; nothing when the file is not a workbook.
std::optional<std::vector<Sheet>> xlsx_read(const std::string& bytes);

// Paragraphs with an optional style: "Heading1", "Heading2", "ListParagraph" or "".
using DocParagraph = std::pair<std::string, std::string>;  // style, text
std::string docx_write(const std::vector<DocParagraph>& paragraphs);

// One block of a document's body: a paragraph with its style, or a table.
struct DocBlock {
  std::string style, text;  // a paragraph
  // A table: rows of cells, each cell's paragraphs joined by "\n" (a table inside a cell reads as its text).
  std::vector<std::vector<std::string>> rows;
  size_t header_rows = 0;  // leading rows the document marks as the table's heading
  bool table = false;
};
// The body's paragraphs and tables in reading order. Throws DocumentError when not a document.
std::vector<DocBlock> docx_blocks(const std::string& bytes);
// The document body as an HTML fragment (headings, paragraphs, lists, tables); nothing when not a document.
std::optional<std::string> docx_to_html(const std::string& bytes);

struct Slide {
  std::string title;                    // text of the slide's title placeholder; may be empty
  std::vector<std::string> paragraphs;  // the other text, shape by shape, without empty paragraphs
};
// Every slide in presentation order. Throws DocumentError when not a presentation.
std::vector<Slide> pptx_read(const std::string& bytes);
// The text of each slide in presentation order (title first, one line per paragraph).
std::vector<std::string> pptx_slides(const std::string& bytes);
// The slides as an HTML fragment, one numbered section each; nothing when not a presentation.
std::optional<std::string> pptx_to_html(const std::string& bytes);
std::string pptx_write(const std::vector<std::string>& slides);

std::string xml_escape(const std::string& s);

}  // namespace vesk
