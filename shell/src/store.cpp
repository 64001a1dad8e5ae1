/*
 * Keeps a JSON object in memory and mirrors it to a file, and prepares the private directory for
 * such files. load() fills the object, and changes reach the disk only through save(), which
 * writes the whole object again.
 */
#include "store.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "fs_scope.h"

namespace brivan {

namespace fs = std::filesystem;

KvStore::KvStore(fs::path file) : file_(std::move(file)) {}

std::optional<fs::path> KvStore::load() {
  std::error_code ec;
  if (!fs::exists(file_, ec)) {
    data_ = Json::object();
    save();
    return std::nullopt;
  }
  const std::string text = read_regular_file(file_.string());
  // With exceptions turned off, bad text gives a discarded value, handled below like valid JSON
  // that is not an object.
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object()) {
    data_ = std::move(parsed);
    return std::nullopt;
  }
  // Keep what the user had: never overwrite a file we could not read.
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  fs::path aside = file_;
  aside += ".corrupt-" + std::to_string(stamp);
  // Two bad files within one second would share a name, so "-1", "-2" and so on are tried until
  // one is free.
  for (int n = 1; fs::exists(aside, ec); ++n) {
    aside = file_;
    aside += ".corrupt-" + std::to_string(stamp) + "-" + std::to_string(n);
  }
  // Throws on failure, before save() could replace the original.
  fs::rename(file_, aside);
  data_ = Json::object();
  save();
  return aside;
}

void KvStore::save() const {
  replace_file(file_.string(), data_.dump(2) + "\n", 0600, true);
  // A file made by an older run with looser rights is tightened on the next save.
  ::chmod(file_.c_str(), 0600);
}

// The flag tells a stored null from an absent key.
std::pair<KvStore::Json, bool> KvStore::get(const std::string& key) const {
  auto it = data_.find(key);
  if (it == data_.end()) return {Json(nullptr), false};
  return {*it, true};
}

fs::path prepare_data_dir(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    fs::create_directories(dir.parent_path(), ec);
    // EEXIST is accepted because another process may create the directory after the check above.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create " + dir.string() + ": " + std::strerror(errno));
  }
  ::chmod(dir.c_str(), 0700);
  return dir;
}

}  // namespace brivan
