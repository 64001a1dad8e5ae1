#pragma once
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_record.h"

namespace brivan {

// The embedded interface, looked up by path. Bytes stay compressed until served.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const AssetRecord> records);

  const AssetRecord* find(std::string_view path) const;
  size_t size() const { return by_path_.size(); }

 private:
  std::map<std::string, const AssetRecord*, std::less<>> by_path_;
};

struct AssetResponse {
  int status = 200;
  std::string path;  // the table entry that answered
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // decompressed
};

// Content type from the file's extension, or from its first bytes when the extension is unknown.
std::string content_type_for(std::string_view path, std::string_view body);

// Brotli-decompresses one record. Throws std::runtime_error on corrupt data.
std::string decompress(const AssetRecord& record);

// Drops one trailing "/", maps "" to "index.html", then tries the path, path + ".html",
// path + "/index.html" and finally the entry page, so deep links load the application.
const AssetRecord* resolve_asset(const AssetTable& table, std::string_view request_path);

// Answers one request of the web view; HTML answers carry the content security policy.
AssetResponse serve_asset(const AssetTable& table, std::string_view request_path, const std::string& csp);

}  // namespace brivan
