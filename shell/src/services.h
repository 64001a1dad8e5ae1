#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge.h"
#include "fs_scope.h"
#include "startup_trace.h"
#include "store.h"

namespace brivan {

// An image read from the clipboard: non-premultiplied RGBA, rows from the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::string rgba;
};

// The bridge services that need no display: key-value store, file system, images, the
// program's diagnostics commands and application metadata. Thread-safe; store calls must
// still be issued from one queue so that writes keep the page's order.
class Services {
 public:
  struct Options {
    std::filesystem::path data_dir;
    FsScope scope;
    std::string product_name;
    std::string version;
    std::string identifier;
    std::function<const char*()> read_diag_env;       // BRIVAN_DIAG or nullptr
    std::function<void(const std::string&)> write_err;  // standard error
    StartupTrace* trace = nullptr;                      // start-up marks of the page
  };

  explicit Services(Options options);

  // Whether `call` answers this command; store commands answer true to `is_store`.
  static bool handles(const std::string& command);
  static bool is_store(const std::string& command);
  // Granted commands the shell answers with a "not supported" refusal.
  static bool not_supported(const std::string& command);

  BridgeReply call(const BridgeRequest& request);

  std::uint32_t add_image(RgbaImage image);
  // Where the page may read files.
  const FsScope& scope() const { return opt_.scope; }
  // Writes pending store changes (used at shutdown).
  void flush();

 private:
  struct StoreEntry {
    std::unique_ptr<KvStore> store;
    bool auto_save = true;
  };

  BridgeReply store_call(const BridgeRequest& r);
  BridgeReply fs_call(const BridgeRequest& r);
  BridgeReply image_call(const BridgeRequest& r);
  BridgeReply path_call(const BridgeRequest& r);
  std::filesystem::path store_file(const std::string& name) const;
  StoreEntry& store_by_rid(const nlohmann::json& rid);

  Options opt_;
  std::mutex mutex_;
  std::uint32_t next_rid_ = 1;
  std::map<std::uint32_t, StoreEntry> stores_;
  std::map<std::string, std::uint32_t> store_rids_;  // file -> rid
  std::map<std::uint32_t, std::shared_ptr<const RgbaImage>> images_;
};

}  // namespace brivan
