#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {

struct Services;

// Where a connector reads from: an SMB share, or (when the server is started with a folder root) a local
// folder standing in for one. The crawler sees only this interface.
struct ShareAddress {
  std::string host, share, path, domain, username, password;
};

struct ShareFile {
  std::string rel_path;  // below the connector's folder, "/"-separated
  int64_t size = 0;
  int64_t mtime = 0;     // seconds since the epoch
};

// Failures of a source carry a message meant for the administrator.
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A file that grew past the size limit between the listing and its read: left out like any other large file.
struct FileTooLarge : SourceError {
  using SourceError::SourceError;
};

class ShareSource {
 public:
  virtual ~ShareSource() = default;
  // Names of the entries directly in the connector's folder (folders end in "/"), at most `limit`.
  virtual std::vector<std::string> first_entries(size_t limit) = 0;
  // Every file below the folder, at most `limit` (deeper folders than `max_depth` are not entered).
  virtual std::vector<ShareFile> list_files(size_t limit, int max_depth) = 0;
  // A file's bytes; refuses files larger than `max_bytes` (FileTooLarge).
  virtual std::string read(const std::string& rel_path, int64_t max_bytes) = 0;
};

// The connector's folder as administrators write it, "\\host\share\path", with `rel` ("a/b.txt") below it
// when given. Every error of a source names the folder this way, so a failed run says where it failed.
std::string unc_path(const ShareAddress& where, const std::string& rel = "");

std::unique_ptr<ShareSource> open_smb_source(const ShareAddress& where, int timeout_ms);
std::unique_ptr<ShareSource> open_folder_source(const std::string& root, const ShareAddress& where);
// The source a connector's settings name: "local" with a configured folder root, SMB otherwise.
std::unique_ptr<ShareSource> open_source(Services& s, const ShareAddress& where);

}  // namespace vesk
