#include "core/db.h"

#include <stdexcept>

namespace vesk {

Db::Db(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec_script("PRAGMA foreign_keys = ON;");
  if (path != ":memory:") exec_script("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
  // The default cache of 2 MiB holds little of the passage index and the file rows' indexes of a large base, so
  // every batch of ingestion read most of their pages back from the file; 64 MiB keeps their working set.
  exec_script("PRAGMA cache_size = -65536;");
}

Db::~Db() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void Db::exec_script(const std::string& sql) {
  std::lock_guard lock(mutex_);
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sql: " + msg);
  }
}

sqlite3_stmt* Db::prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sql prepare: ") + sqlite3_errmsg(db_) + " in " + sql);
  cache_.emplace(sql, stmt);
  return stmt;
}

void Db::begin() {
  exec(depth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
  ++depth_;
}

void Db::commit() {
  --depth_;
  exec(depth_ == 0 ? "COMMIT" : "RELEASE nested");
}

void Db::rollback() {
  --depth_;
  if (depth_ == 0) {
    exec("ROLLBACK");
  } else {
    exec("ROLLBACK TO nested");
    exec("RELEASE nested");
  }
}

namespace {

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
    case SQLITE_BLOB:
      return std::string(static_cast<const char*>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
    default: return nullptr;
  }
}

}  // namespace

int Db::exec(const std::string& sql, const std::vector<SqlValue>& params) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = prepare(sql);
  bind_all(db_, stmt, params);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) {
    int ext = sqlite3_extended_errcode(db_);
    std::string msg = sqlite3_errmsg(db_);
    if ((ext & 0xff) == SQLITE_CONSTRAINT) throw std::invalid_argument("constraint: " + msg);
    throw std::runtime_error("sql step: " + msg);
  }
  return sqlite3_changes(db_);
}

std::vector<json> Db::query(const std::string& sql, const std::vector<SqlValue>& params) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = prepare(sql);
  bind_all(db_, stmt, params);
  std::vector<json> rows;
  int cols = sqlite3_column_count(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    json row = json::object();
    for (int c = 0; c < cols; ++c) row[sqlite3_column_name(stmt, c)] = column_value(stmt, c);
    rows.push_back(std::move(row));
  }
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sql step: ") + sqlite3_errmsg(db_));
  return rows;
}

std::string_view Db::Row::text(int c) const {
  const unsigned char* t = sqlite3_column_text(stmt_, c);
  return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, c)))
           : std::string_view();
}

int64_t Db::Row::integer(int c) const { return sqlite3_column_int64(stmt_, c); }

bool Db::Row::is_null(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }

void Db::each(const std::string& sql, const std::vector<SqlValue>& params, const std::function<void(const Row&)>& fn) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = prepare(sql);
  bind_all(db_, stmt, params);
  Row row(stmt);
  int rc;
  try {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) fn(row);
  } catch (...) {
    sqlite3_reset(stmt);
    throw;
  }
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sql step: ") + sqlite3_errmsg(db_));
}

std::optional<json> Db::one(const std::string& sql, const std::vector<SqlValue>& params) {
  auto rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::optional<std::string> Db::bytes(const std::string& sql, const std::vector<SqlValue>& params) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = prepare(sql);
  bind_all(db_, stmt, params);
  std::optional<std::string> out;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const void* data = sqlite3_column_blob(stmt, 0);
    int n = sqlite3_column_bytes(stmt, 0);
    out = std::string(data ? static_cast<const char*>(data) : "", static_cast<size_t>(n));
  }
  sqlite3_reset(stmt);
  return out;
}

}  // namespace vesk
