#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesk {

using json = nlohmann::json;

// One bound SQL parameter. Blobs are passed as `Db::Blob` so they are never confused with text.
struct SqlValue {
  enum class Kind { Null, Int, Real, Text, Blob } kind = Kind::Null;
  int64_t i = 0;
  double d = 0;
  std::string s;

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  SqlValue(int v) : kind(Kind::Int), i(v) {}
  SqlValue(int64_t v) : kind(Kind::Int), i(v) {}
  SqlValue(bool v) : kind(Kind::Int), i(v ? 1 : 0) {}
  SqlValue(double v) : kind(Kind::Real), d(v) {}
  SqlValue(const char* v) : kind(Kind::Text), s(v) {}
  SqlValue(std::string v) : kind(Kind::Text), s(std::move(v)) {}
  SqlValue(const std::optional<std::string>& v) : kind(v ? Kind::Text : Kind::Null), s(v.value_or("")) {}
  // JSON scalars bind as themselves; arrays and objects bind as their JSON text.
  SqlValue(const nlohmann::json& v) {
    if (v.is_null()) return;
    if (v.is_boolean()) { kind = Kind::Int; i = v.get<bool>() ? 1 : 0; }
    else if (v.is_number_integer()) { kind = Kind::Int; i = v.get<int64_t>(); }
    else if (v.is_number()) { kind = Kind::Real; d = v.get<double>(); }
    else if (v.is_string()) { kind = Kind::Text; s = v.get<std::string>(); }
    else { kind = Kind::Text; s = v.dump(); }
  }
  static SqlValue blob(std::string bytes) {
    SqlValue v;
    v.kind = Kind::Blob;
    v.s = std::move(bytes);
    return v;
  }
};

// A SQLite connection shared by all request threads. Every call is serialised by one mutex; statements are
// prepared once and cached. Rows come back as JSON objects keyed by column name (blobs as byte strings).
class Db {
 public:
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec_script(const std::string& sql);
  // Runs a statement; returns the number of changed rows.
  int exec(const std::string& sql, const std::vector<SqlValue>& params = {});
  std::vector<json> query(const std::string& sql, const std::vector<SqlValue>& params = {});
  std::optional<json> one(const std::string& sql, const std::vector<SqlValue>& params = {});
  // First column of the first row as raw bytes (for blobs).
  std::optional<std::string> bytes(const std::string& sql, const std::vector<SqlValue>& params = {});

  // A row while `each` is on it: columns read by position, valid only during the call for that row.
  class Row {
   public:
    std::string_view text(int c) const;
    int64_t integer(int c) const;
    bool is_null(int c) const;

   private:
    friend class Db;
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_;
  };
  // Steps through the rows without building a JSON object for each: for listings long enough that it shows.
  void each(const std::string& sql, const std::vector<SqlValue>& params, const std::function<void(const Row&)>& fn);

  // Runs `fn` inside a transaction (a savepoint when nested); rolls back when it throws.
  template <typename Fn>
  auto transaction(Fn&& fn) {
    std::lock_guard lock(mutex_);
    begin();
    try {
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        commit();
      } else {
        auto result = fn();
        commit();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  sqlite3_stmt* prepare(const std::string& sql);
  void begin();
  void commit();
  void rollback();
  int depth_ = 0;

  std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace vesk
