#pragma once
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// Text of one page (PDF pages, presentation slides) or of the whole file (page absent).
struct ExtractedPage {
  std::optional<int> page;
  std::string text;
};

struct Extraction {
  enum class Outcome { Text, Error, Skipped } outcome = Outcome::Text;
  std::string reason;  // for people: why the file is in error or was skipped
  std::vector<ExtractedPage> pages;
};

// Reads the text of an uploaded file, choosing the reader by its name and, for unknown names, its content.
// Never throws for bad input: a file it cannot read comes back as an error with the reason.
Extraction extract_text(const std::string& filename, const std::string& bytes);

// Visible text of an HTML page: no markup, scripts or styles; blocks on their own lines; entities decoded.
std::string html_to_text(const std::string& html);

// Valid UTF-8 from text of unknown encoding: a byte order mark dropped, bytes that are not UTF-8 read as Latin-1.
std::string to_utf8(const std::string& bytes);

}  // namespace vesk
