// The database's connections: on a file, reads outside a transaction go to read-only connections beside the
// writer; what a thread does inside a transaction stays on the writer, so it sees its own writes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <random>

#include "core/db.h"
#include "core/kept_reads.h"

namespace vesk::test {
namespace {

struct TempFile {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vesk-db-" + std::to_string(std::random_device{}()));
  TempFile() { std::filesystem::create_directories(dir); }
  ~TempFile() { std::filesystem::remove_all(dir); }
  std::string path() const { return (dir / "test.db").string(); }
};

int64_t count(Db& db) { return (*db.one("SELECT COUNT(*) AS n FROM t"))["n"].get<int64_t>(); }

TEST(Database, ReadsOfAFileNeitherWaitForTheWriterNorSeeWhatItHasNotCommitted) {
  TempFile file;
  Db db(file.path());
  ASSERT_GT(db.reader_count(), 0u);
  db.exec_script("CREATE TABLE t (v INTEGER)");
  db.exec("INSERT INTO t (v) VALUES (1)");
  EXPECT_EQ(count(db), 1) << "a write outside a transaction is read at once";

  std::promise<void> written, checked;
  auto writer = std::async(std::launch::async, [&] {
    db.transaction([&] {
      db.exec("INSERT INTO t (v) VALUES (2)");
      EXPECT_EQ(count(db), 2) << "inside its transaction a thread sees its own write";
      EXPECT_TRUE(db.in_transaction());
      written.set_value();
      checked.get_future().wait();  // holds the writer until the other thread has read
    });
  });
  written.get_future().wait();
  // The writer is held: this read is served beside it, from the last commit.
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(count(db), 1);
  std::vector<int64_t> seen;
  db.each("SELECT v FROM t ORDER BY v", {}, [&](const Db::Row& r) {
    seen.push_back(r.integer(0));
    EXPECT_EQ(count(db), 1) << "a read made while rows are read sees the same state";
  });
  EXPECT_EQ(seen, std::vector<int64_t>{1});
  checked.set_value();
  writer.get();
  EXPECT_EQ(count(db), 2);

  // A transaction that fails leaves nothing behind, for the readers either.
  EXPECT_THROW(db.transaction([&] {
    db.exec("INSERT INTO t (v) VALUES (3)");
    throw std::runtime_error("refused");
  }), std::runtime_error);
  EXPECT_EQ(count(db), 2);
}

TEST(Database, WorkLeftForTheEndOfATransactionRunsOnceItIsOver) {
  for (const std::string path : {std::string(":memory:"), std::string()}) {
    TempFile file;
    Db db(path.empty() ? file.path() : path);
    SCOPED_TRACE(path.empty() ? "file" : path);
    db.exec_script("CREATE TABLE t (v INTEGER)");
    int ran = 0;
    db.at_transaction_end([&] { ++ran; });
    EXPECT_EQ(ran, 1) << "no transaction: at once";
    for (bool fail : {false, true}) {
      ran = 0;
      int64_t seen_at_end = -1;
      try {
        db.transaction([&] {
          db.transaction([&] {
            db.exec("INSERT INTO t (v) VALUES (1)");
            db.at_transaction_end([&] {
              ++ran;
              seen_at_end = count(db);
            });
          });
          EXPECT_EQ(ran, 0) << "a nested transaction's end is not the end";
          if (fail) throw std::runtime_error("undone");
        });
      } catch (const std::runtime_error&) {
      }
      EXPECT_EQ(ran, 1);
      EXPECT_EQ(seen_at_end, count(db)) << "it runs after the commit or the rollback, outside the transaction";
    }
  }
}


// What is kept of the watched tables must be read again after every change to them, whichever statement
// makes it and whether it is committed or undone.
TEST(Database, TheWatchedVersionMovesOnWithEveryChangeOfAWatchedTable) {
  for (const std::string path : {std::string(":memory:"), std::string()}) {
    TempFile file;
    Db db(path.empty() ? file.path() : path);
    SCOPED_TRACE(path.empty() ? "file" : path);
    db.exec_script("CREATE TABLE t (v INTEGER); CREATE TABLE other (v INTEGER)");
    db.watch_tables({"t"});
    uint64_t v0 = db.watched_version();
    db.exec("INSERT INTO other (v) VALUES (1)");
    EXPECT_EQ(db.watched_version(), v0) << "a table not watched";
    db.exec("UPDATE t SET v = 2 WHERE v = 1");
    EXPECT_EQ(db.watched_version(), v0) << "no row changed";
    db.exec("INSERT INTO t (v) VALUES (1)");
    uint64_t v1 = db.watched_version();
    EXPECT_GT(v1, v0);
    for (bool fail : {false, true}) {
      uint64_t before = db.watched_version(), during = 0;
      try {
        db.transaction([&] {
          db.exec_script("UPDATE t SET v = v + 1");
          during = db.watched_version();
          EXPECT_FALSE(db.reads_latest()) << "inside a transaction reads may be undone";
          if (fail) throw std::runtime_error("undone");
        });
      } catch (const std::runtime_error&) {
      }
      EXPECT_GT(during, before) << "at the statement";
      EXPECT_GT(db.watched_version(), during) << "and again once it is committed or undone";
    }
    EXPECT_TRUE(db.reads_latest());
  }
}

TEST(Database, ASnapshotReadsOneCommitAndIsNotTakenForTheLatest) {
  TempFile file;
  Db db(file.path());
  db.exec_script("CREATE TABLE t (v INTEGER)");
  db.exec("INSERT INTO t (v) VALUES (1)");
  std::vector<int64_t> seen;
  db.snapshot([&] {
    seen.push_back(count(db));
    EXPECT_FALSE(db.reads_latest());
    // Committed by another thread between two reads of the snapshot.
    std::async(std::launch::async, [&] { db.exec("INSERT INTO t (v) VALUES (2)"); }).get();
    seen.push_back(count(db));
  });
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 1}));
  EXPECT_EQ(count(db), 2) << "after it, the last commit";
  EXPECT_TRUE(db.reads_latest());

  // In memory the snapshot holds the one connection for its reads.
  Db mem(":memory:");
  mem.exec_script("CREATE TABLE t (v INTEGER)");
  EXPECT_EQ(mem.snapshot([&] { return count(mem); }), 0);
}

TEST(Database, KeptReadsServeUntilAWatchedTableChanges) {
  TempFile file;
  Db db(file.path());
  db.exec_script("CREATE TABLE t (v INTEGER)");
  db.exec("INSERT INTO t (v) VALUES (1)");
  db.watch_tables({"t"});
  KeptReads kept;
  int reads = 0;
  auto read = [&] { return kept.get<int64_t>(db, "sum", [&] { ++reads; return (*db.one("SELECT SUM(v) AS n FROM t"))["n"].get<int64_t>(); }); };
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(reads, 1) << "the second is served from memory";
  db.exec("UPDATE t SET v = 5");
  EXPECT_EQ(read(), 5);
  EXPECT_EQ(reads, 2);

  // Read inside a transaction that is then undone: never kept.
  EXPECT_THROW(db.transaction([&] {
    db.exec("UPDATE t SET v = 7");
    EXPECT_EQ(read(), 7);
    throw std::runtime_error("undone");
  }), std::runtime_error);
  EXPECT_EQ(read(), 5);

  // Read beside a writer whose change is not committed yet: the old state, not kept once it commits.
  std::promise<void> written, checked;
  auto writer = std::async(std::launch::async, [&] {
    db.transaction([&] {
      db.exec("UPDATE t SET v = 9");
      written.set_value();
      checked.get_future().wait();
    });
  });
  written.get_future().wait();
  EXPECT_EQ(read(), 5);
  checked.set_value();
  writer.get();
  EXPECT_EQ(read(), 9);
}

TEST(Database, RowsStoppedMidwayLeaveTheQueryAndTheConnectionReady) {
  TempFile file;
  for (const std::string& path : {std::string(":memory:"), file.path()}) {
    Db db(path);
    SCOPED_TRACE(path);
    db.exec_script("CREATE TABLE t (v INTEGER)");
    for (int v = 1; v <= 5; ++v) db.exec("INSERT INTO t (v) VALUES (?)", {v});
    const std::string sql = "SELECT v FROM t ORDER BY v";
    // More stopped reads than there are read connections: each is handed back.
    for (size_t round = 0; round <= db.reader_count(); ++round) {
      std::vector<int64_t> seen;
      EXPECT_FALSE(db.each_while(sql, {}, [&](const Db::Row& r) {
        seen.push_back(r.integer(0));
        return seen.size() < 2;
      }));
      EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
    }
    // The same statement starts from its first row again.
    std::vector<int64_t> all;
    EXPECT_TRUE(db.each_while(sql, {}, [&](const Db::Row& r) { return all.push_back(r.integer(0)), true; }));
    EXPECT_EQ(all, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    db.exec("INSERT INTO t (v) VALUES (6)");
    EXPECT_EQ(count(db), 6) << "the writer is not held by a stopped read";
  }
}

}  // namespace
}  // namespace vesk::test
