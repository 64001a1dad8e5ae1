#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// ZIP archives (deflate), and the two Office formats built on them that previews read.
struct ZipEntry {
  std::string name;
  std::string data;
};
std::string zip_write(const std::vector<ZipEntry>& entries);
// Nothing when the bytes are not a readable archive.
std::optional<std::vector<ZipEntry>> zip_read(const std::string& bytes);

struct Sheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;
};
std::string xlsx_write(const std::vector<Sheet>& sheets);
// Every sheet in workbook order with its cells as text; nothing when the file is not a workbook.
std::optional<std::vector<Sheet>> xlsx_read(const std::string& bytes);

// Paragraphs with an optional style: "Heading1", "Heading2", "ListParagraph" or "".
using DocParagraph = std::pair<std::string, std::string>;  // style, text
std::string docx_write(const std::vector<DocParagraph>& paragraphs);
// The document body as an HTML fragment (headings, paragraphs, lists); nothing when not a document.
std::optional<std::string> docx_to_html(const std::string& bytes);

std::string xml_escape(const std::string& s);

}  // namespace vesk
