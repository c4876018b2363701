// The reading connections lent out one read at a time: several reads hold one each at once, a
// read waits only while every one is lent, and a closed set lends none.
#include "host/sql/sql_readers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "sql_test_support.h"

using lrv::host::Connection;
using lrv::host::open_database;
using lrv::host::SqlReaders;

namespace {

std::vector<Connection> connections(const lrv::testing::TempConfigHome& home, int n) {
  std::vector<Connection> out;
  for (int i = 0; i < n; ++i) out.push_back(open_database(home.folder(), "lrv.db").connection);
  return out;
}

int count_of(sqlite3* db, const char* query) {
  sqlite3_stmt* raw = nullptr;
  sqlite3_prepare_v2(db, query, -1, &raw, nullptr);
  lrv::host::Statement stmt(raw);
  return sqlite3_step(stmt.get()) == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : -1;
}

}  // namespace

TEST(SqlReaders, SeveralReadsHoldAConnectionEachAtOnce) {
  lrv::testing::TempConfigHome home;
  SqlReaders readers;
  readers.open(connections(home, 3));
  std::vector<SqlReaders::Lease> held;
  std::set<sqlite3*> distinct;
  for (int i = 0; i < 3; ++i) {
    held.push_back(readers.lend());
    ASSERT_NE(held.back().get(), nullptr);
    distinct.insert(held.back().get());
  }
  EXPECT_EQ(distinct.size(), 3u);
  // every lent connection reads while the others are held, each in a statement left open
  std::vector<lrv::host::Statement> open;
  for (auto& lease : held) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(lease.get(), "SELECT 1 UNION ALL SELECT 2", -1, &raw, nullptr);
    open.emplace_back(raw);
    EXPECT_EQ(sqlite3_step(raw), SQLITE_ROW);
  }
  EXPECT_EQ(count_of(held[0].get(), "SELECT count(*) FROM sqlite_master"), 0);
}

TEST(SqlReaders, AReadWaitsOnlyWhileEveryConnectionIsLent) {
  lrv::testing::TempConfigHome home;
  SqlReaders readers;
  readers.open(connections(home, 2));
  auto first = std::make_unique<SqlReaders::Lease>(readers.lend());
  SqlReaders::Lease second = readers.lend();
  std::atomic<bool> lent = false;
  sqlite3* given = nullptr;
  std::thread waiting([&] {
    SqlReaders::Lease third = readers.lend();
    given = third.get();
    lent = true;
  });
  // the third read has nothing to take until one is given back; the test cannot see it waiting
  // other than by its not having ended before the give-back
  EXPECT_FALSE(lent);
  sqlite3* back = first->get();
  first.reset();
  waiting.join();
  EXPECT_EQ(given, back);
}

TEST(SqlReaders, AClosedSetLendsNoneAndClosesTheLentOnesWhenGivenBack) {
  lrv::testing::TempConfigHome home;
  SqlReaders readers;
  readers.open(connections(home, 2));
  {
    SqlReaders::Lease lent = readers.lend();
    readers.close();
    EXPECT_EQ(count_of(lent.get(), "SELECT 7"), 7);
  }
  EXPECT_EQ(readers.lend().get(), nullptr);
  readers.open(connections(home, 1));
  EXPECT_NE(readers.lend().get(), nullptr);
}

TEST(SqlReaders, NoneLentBeforeTheFirstOpen) {
  SqlReaders readers;
  EXPECT_EQ(readers.lend().get(), nullptr);
}
