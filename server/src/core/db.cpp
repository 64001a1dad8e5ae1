#include "core/db.h"

#include <algorithm>
#include <stdexcept>

namespace vesk {
namespace {

// Readers beside the writer: enough that a reader held up by the scheduler does not hold up the next read.
constexpr size_t kReaders = 4;

sqlite3* open_connection(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

void run_script(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sql: " + msg);
  }
}

void bind_all(sqlite3* db, sqlite3_stmt* stmt, const std::vector<SqlValue>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    int idx = static_cast<int>(i + 1);
    const auto& p = params[i];
    int rc = SQLITE_OK;
    switch (p.kind) {
      case SqlValue::Kind::Null: rc = sqlite3_bind_null(stmt, idx); break;
      case SqlValue::Kind::Int: rc = sqlite3_bind_int64(stmt, idx, p.i); break;
      case SqlValue::Kind::Real: rc = sqlite3_bind_double(stmt, idx, p.d); break;
      case SqlValue::Kind::Text:
        // TRANSIENT makes SQLite copy the bytes: the cached statement keeps its bindings after
        // params is gone.
        rc = sqlite3_bind_text(stmt, idx, p.s.data(), static_cast<int>(p.s.size()), SQLITE_TRANSIENT);
        break;
      case SqlValue::Kind::Blob:
        rc = sqlite3_bind_blob(stmt, idx, p.s.data(), static_cast<int>(p.s.size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) throw std::runtime_error(std::string("sql bind: ") + sqlite3_errmsg(db));
  }
}

json column_value(sqlite3_stmt* stmt, int c) {
  switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(stmt, c);
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, c);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c));
    // Raw bytes in a JSON string: dumping such a row throws by default when they are not valid
    // UTF-8.
    case SQLITE_BLOB:
      return std::string(static_cast<const char*>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
    default: return nullptr;
  }
}

// The reader each thread has been lent, by database: a read made while one is lent (from an `each` callback)
// must not ask the pool for a second, or threads holding one each could wait for each other for ever.
struct Lent {
  const Db* db;
  void* conn;
};
thread_local std::vector<Lent> t_lent;

}  // namespace

Db::Conn::~Conn() {
  for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
  if (db) sqlite3_close(db);
}

sqlite3_stmt* Db::Conn::prepare(const std::string& sql) {
  auto it = cache.find(sql);
  if (it != cache.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sql prepare: ") + sqlite3_errmsg(db) + " in " + sql);
  cache.emplace(sql, stmt);
  return stmt;
}

Db::WriterHold::WriterHold(Db& db) : db_(db) {
  db_.mutex_.lock();
  if (db_.holds_++ == 0) db_.holder_ = std::this_thread::get_id();
}

Db::WriterHold::~WriterHold() {
  std::vector<std::function<void()>> ended;
  if (--db_.holds_ == 0) {
    // The change is committed or undone by now: a read begun after its statement but before this saw the
    // state before it, and must not be kept as current.
    if (db_.watched_pending_) {
      db_.watched_pending_ = false;
      ++db_.watched_version_;
    }
    db_.holder_ = std::thread::id();
    ended.swap(db_.at_end_);
  }
  db_.mutex_.unlock();
  // Outside the lock: what runs here may read the database again.
  for (auto& fn : ended) fn();
}

Db::ReaderLease::ReaderLease(Db& db) : db_(db) {
  std::unique_lock lock(db_.readers_mutex_);
  db_.reader_returned_.wait(lock, [&] { return !db_.idle_readers_.empty(); });
  conn_ = db_.idle_readers_.back();
  db_.idle_readers_.pop_back();
  lock.unlock();
  t_lent.push_back({&db_, conn_});
}

Db::ReaderLease::~ReaderLease() {
  t_lent.pop_back();
  {
    std::lock_guard lock(db_.readers_mutex_);
    db_.idle_readers_.push_back(conn_);
  }
  db_.reader_returned_.notify_one();
}

Db::ReadTransaction::ReadTransaction(Conn& conn) : conn_(conn) { run_script(conn_.db, "BEGIN"); }

Db::ReadTransaction::~ReadTransaction() {
  // Ending a transaction that only read cannot fail in a way that would leave anything to undo.
  sqlite3_exec(conn_.db, "COMMIT", nullptr, nullptr, nullptr);
}

bool Db::lent_here() const {
  return std::any_of(t_lent.begin(), t_lent.end(), [this](const Lent& l) { return l.db == this; });
}

bool Db::reads_latest() const { return !holds_writer() && !lent_here(); }

void Db::watch_tables(std::vector<std::string> tables) {
  WriterHold hold(*this);
  watched_ = std::move(tables);
  sqlite3_update_hook(writer_.db, &Db::row_changed, this);
}

void Db::row_changed(void* self, int, const char*, const char* table, sqlite3_int64) {
  auto* db = static_cast<Db*>(self);
  if (std::find(db->watched_.begin(), db->watched_.end(), table) == db->watched_.end()) return;
  ++db->watched_version_;
  db->watched_pending_ = true;
}

template <typename Fn>
auto Db::reading(Fn&& fn) {
  // Inside a transaction (or any call holding the writer) a read must see the thread's own writes.
  if (readers_.empty() || holds_writer()) {
    WriterHold hold(*this);
    return fn(writer_);
  }
  for (auto it = t_lent.rbegin(); it != t_lent.rend(); ++it)
    if (it->db == this) return fn(*static_cast<Conn*>(it->conn));
  ReaderLease lease(*this);
  return fn(lease.conn());
}

Db::Db(const std::string& path) {
  writer_.db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
  run_script(writer_.db, "PRAGMA foreign_keys = ON;");
  // The default cache of 2 MiB holds little of the passage index and the file rows' indexes of a large base, so
  // every batch of ingestion read most of their pages back from the file; 64 MiB keeps their working set.
  run_script(writer_.db, "PRAGMA cache_size = -65536;");
  if (path == ":memory:") return;
  run_script(writer_.db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
  // In WAL mode readers see the last commit and neither wait for the writer nor hold it up.
  for (size_t i = 0; i < kReaders; ++i) {
    auto conn = std::make_unique<Conn>();
    conn->db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    // Readers answer searches and listings: a share of the writer's cache each keeps their hot pages.
    run_script(conn->db, "PRAGMA query_only = ON; PRAGMA cache_size = -32768;");
    idle_readers_.push_back(conn.get());
    readers_.push_back(std::move(conn));
  }
}

Db::~Db() = default;

bool Db::in_transaction() const { return holds_writer() && depth_ > 0; }

void Db::at_transaction_end(std::function<void()> fn) {
  {
    WriterHold hold(*this);
    if (depth_ > 0) {
      at_end_.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

void Db::exec_script(const std::string& sql) {
  WriterHold hold(*this);
  run_script(writer_.db, sql);
}

void Db::begin() {
  // IMMEDIATE takes the write lock now rather than at the first write. Nested savepoints can share
  // one name because SQLite picks the innermost.
  exec(depth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
  ++depth_;
}

void Db::commit() {
  --depth_;
  // A nested commit only merges into the outer transaction, whose rollback still undoes it.
  exec(depth_ == 0 ? "COMMIT" : "RELEASE nested");
}

void Db::rollback() {
  --depth_;
  if (depth_ == 0) {
    exec("ROLLBACK");
  } else {
    exec("ROLLBACK TO nested");
    // ROLLBACK TO leaves the savepoint open, so it has to be released as well.
    exec("RELEASE nested");
  }
}

int Db::exec(const std::string& sql, const std::vector<SqlValue>& params) {
  WriterHold hold(*this);
  sqlite3_stmt* stmt = writer_.prepare(sql);
  bind_all(writer_.db, stmt, params);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) {
    int ext = sqlite3_extended_errcode(writer_.db);
    std::string msg = sqlite3_errmsg(writer_.db);
    if ((ext & 0xff) == SQLITE_CONSTRAINT) throw std::invalid_argument("constraint: " + msg);
    throw std::runtime_error("sql step: " + msg);
  }
  return sqlite3_changes(writer_.db);
}

std::vector<json> Db::query(const std::string& sql, const std::vector<SqlValue>& params) {
  return reading([&](Conn& conn) {
    sqlite3_stmt* stmt = conn.prepare(sql);
    bind_all(conn.db, stmt, params);
    std::vector<json> rows;
    int cols = sqlite3_column_count(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      json row = json::object();
      for (int c = 0; c < cols; ++c) row[sqlite3_column_name(stmt, c)] = column_value(stmt, c);
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sql step: ") + sqlite3_errmsg(conn.db));
    return rows;
  });
}

std::string_view Db::Row::text(int c) const {
  const unsigned char* t = sqlite3_column_text(stmt_, c);
  return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, c)))
           : std::string_view();
}

int64_t Db::Row::integer(int c) const { return sqlite3_column_int64(stmt_, c); }

bool Db::Row::is_null(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }

void Db::each(const std::string& sql, const std::vector<SqlValue>& params, const std::function<void(const Row&)>& fn) {
  each_while(sql, params, [&fn](const Row& row) {
    fn(row);
    return true;
  });
}

bool Db::each_while(const std::string& sql, const std::vector<SqlValue>& params, const std::function<bool(const Row&)>& fn) {
  return reading([&](Conn& conn) {
    sqlite3_stmt* stmt = conn.prepare(sql);
    bind_all(conn.db, stmt, params);
    Row row(stmt);
    int rc;
    try {
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (!fn(row)) {
          sqlite3_reset(stmt);
          return false;
        }
    } catch (...) {
      sqlite3_reset(stmt);
      throw;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sql step: ") + sqlite3_errmsg(conn.db));
    return true;
  });
}

std::optional<json> Db::one(const std::string& sql, const std::vector<SqlValue>& params) {
  auto rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::optional<std::string> Db::bytes(const std::string& sql, const std::vector<SqlValue>& params) {
  return reading([&](Conn& conn) {
    sqlite3_stmt* stmt = conn.prepare(sql);
    bind_all(conn.db, stmt, params);
    std::optional<std::string> out;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      const void* data = sqlite3_column_blob(stmt, 0);
      int n = sqlite3_column_bytes(stmt, 0);
      out = std::string(data ? static_cast<const char*>(data) : "", static_cast<size_t>(n));
    }
    sqlite3_reset(stmt);
    return out;
  });
}

}  // namespace vesk
