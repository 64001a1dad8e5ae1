#pragma once
#include <string>

#include "http/http_types.h"

namespace vesk {

// Bytes of one viewable item with what the viewer needs to name and download it.
struct StoredItem {
  std::string source, id;
  std::string filename, mime, title;
  std::string bytes;
  std::string download_url;
};

constexpr size_t kPreviewTextLimit = 256 * 1024;  // characters of text shown before `truncated`
constexpr size_t kPreviewRowLimit = 500;          // rows per sheet

// The preview record: kind, title, filename, mime, size_bytes, language, truncated, content, tables, download_url.
json build_preview(const StoredItem& item);
// Media type by file extension ("application/octet-stream" when unknown).
std::string mime_for_filename(const std::string& filename);
bool is_full_html_mime(const std::string& mime);

}  // namespace vesk
