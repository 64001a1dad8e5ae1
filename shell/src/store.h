#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brivan {

// The persisted key-value file: a JSON object, pretty-printed with two-space indentation.
// It holds the session token, so the directory is private (0700), the file 0600, and every
// save replaces the file atomically.
class KvStore {
 public:
  using Json = nlohmann::ordered_json;

  explicit KvStore(std::filesystem::path file);

  // Reads the file, creating an empty one when absent. A file that cannot be parsed is renamed
  // aside (its name + ".corrupt-" + a time stamp) and a fresh one is written; returns that name.
  std::optional<std::filesystem::path> load();
  void save() const;

  std::pair<Json, bool> get(const std::string& key) const;
  void set(const std::string& key, Json value) { data_[key] = std::move(value); }
  bool has(const std::string& key) const { return data_.contains(key); }
  bool erase(const std::string& key) { return data_.erase(key) > 0; }
  void clear() { data_ = Json::object(); }
  const Json& data() const { return data_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  Json data_ = Json::object();
};

// Prepares the per-user application data directory (created 0700) and returns it.
std::filesystem::path prepare_data_dir(const std::filesystem::path& dir);

}  // namespace brivan
