#pragma once
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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

// The SQLite database shared by all request threads. Writes, and everything a thread does inside a
// transaction, go through one connection, serialised by one lock. A database file is kept in WAL mode and
// also opened by a few read-only connections: a read outside a transaction takes one of those and sees the
// last committed state without waiting for the writer. An in-memory database lives in one connection, so
// there every call waits for the one lock. Statements are prepared once per connection and cached. Rows
// come back as JSON objects keyed by column name (blobs as byte strings).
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
  // Reads made from `fn` use the same connection, so they see the same state.
  void each(const std::string& sql, const std::vector<SqlValue>& params, const std::function<void(const Row&)>& fn);
  // The same, stopping at the first row for which `fn` answers false; answers whether every row was seen.
  // The rows are one snapshot: a read connection (or the writer) stays the thread's until it returns.
  bool each_while(const std::string& sql, const std::vector<SqlValue>& params, const std::function<bool(const Row&)>& fn);

  // Runs `fn` inside a transaction (a savepoint when nested); rolls back when it throws. Every read and
  // write of the thread meanwhile is part of it.
  template <typename Fn>
  auto transaction(Fn&& fn) {
    WriterHold hold(*this);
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

  // Whether the calling thread is inside a transaction: what it reads may be undone yet.
  bool in_transaction() const;
  // Runs `fn` once the calling thread's transaction is over, committed or rolled back (at once when there is
  // none), for what is kept of the database elsewhere and must be read again from it.
  void at_transaction_end(std::function<void()> fn);
  // Connections that serve reads beside the writer's (0 for an in-memory database).
  size_t reader_count() const { return readers_.size(); }

  // Runs `fn` with every read it makes seeing one and the same committed state, while taking the database
  // once: on a file, one read-only connection and one read transaction for all of them; in memory, the
  // one lock for the whole of `fn`. For reads only: a write made meanwhile is not seen by them (on a file).
  template <typename Fn>
  auto snapshot(Fn&& fn);

  // The tables whose changes `watched_version` counts; named once, before other threads use the database.
  void watch_tables(std::vector<std::string> tables);
  // Moves on when the writer changes a row of a watched table (whichever statement does it), and again once
  // that change is committed or undone. What was read of those tables is still what they hold as long as
  // this has the value it had before the read (and the read saw the latest commit, see reads_latest).
  uint64_t watched_version() const { return watched_version_.load(); }
  // Whether a read the calling thread made now would see the last commit and nothing uncommitted: not inside
  // a transaction (whose writes may be undone yet), a snapshot or a listing (which see an earlier commit).
  bool reads_latest() const;

 private:
  struct Conn {
    sqlite3* db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache;
    ~Conn();
    sqlite3_stmt* prepare(const std::string& sql);
  };
  // The writer's lock, held by one thread (recursively); `holder_` tells which.
  class WriterHold {
   public:
    explicit WriterHold(Db& db);
    ~WriterHold();
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;

   private:
    Db& db_;
  };
  // A read-only connection lent to the calling thread; reads it makes meanwhile (from inside `each`) use it too.
  class ReaderLease {
   public:
    explicit ReaderLease(Db& db);
    ~ReaderLease();
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    Conn& conn() { return *conn_; }

   private:
    Db& db_;
    Conn* conn_ = nullptr;
  };
  // Keeps one read transaction open on a reader, so that the reads made meanwhile see one commit.
  class ReadTransaction {
   public:
    explicit ReadTransaction(Conn& conn);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

   private:
    Conn& conn_;
  };
  // Whether the calling thread has been lent a reader of this database.
  bool lent_here() const;

  bool holds_writer() const { return holder_.load() == std::this_thread::get_id(); }
  // The connection a read of the calling thread goes to, with what keeps it the thread's while `fn` runs.
  template <typename Fn>
  auto reading(Fn&& fn);
  void begin();
  void commit();
  void rollback();

  Conn writer_;
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> holder_{};
  int holds_ = 0;   // nesting of WriterHold on the holder's thread
  int depth_ = 0;   // nesting of transactions
  std::vector<std::function<void()>> at_end_;

  // Called by SQLite on the writer's thread, under its lock, for every row a statement changes.
  static void row_changed(void* self, int op, const char* database, const char* table, sqlite3_int64 rowid);
  std::vector<std::string> watched_;
  std::atomic<uint64_t> watched_version_{0};
  bool watched_pending_ = false;  // a watched table changed since the writer's lock was last let go

  std::vector<std::unique_ptr<Conn>> readers_;
  std::mutex readers_mutex_;
  std::condition_variable reader_returned_;
  std::vector<Conn*> idle_readers_;
};

template <typename Fn>
auto Db::snapshot(Fn&& fn) {
  if (readers_.empty() || holds_writer()) {
    WriterHold hold(*this);
    return fn();
  }
  if (lent_here()) return fn();
  ReaderLease lease(*this);
  ReadTransaction read(lease.conn());
  return fn();
}

}  // namespace vesk
