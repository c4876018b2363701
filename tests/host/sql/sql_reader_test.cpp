// Reads beside writes: a select that only reads runs on a connection of its own, so it answers
// while a long write runs and sees every write answered before it; what only the writer holds
// (its TEMP tables) and selects that write stay on the writer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "host/sql/sql_service.h"
#include "lib/migrations/migration_list.h"
#include "sql_test_support.h"

using lrv::host::HostService;
using lrv::testing::call;
using lrv::testing::RawDb;
using lrv::testing::value_of;
using nlohmann::json;

namespace {

const json db = {{"db", "sqlite:lrv.db"}};

HostService loaded_service() {
  HostService sql =
      lrv::host::make_sql_service({"sqlite:lrv.db", "com.lorvane.studio", lrv::migration_list()});
  value_of(call(sql, "load", db));
  return sql;
}

json statement(const std::string& query, json values = json::array()) {
  return {{"db", "sqlite:lrv.db"}, {"query", query}, {"values", std::move(values)}};
}

// True while some connection holds the database's write lock.
bool write_locked(const RawDb& raw) {
  if (sqlite3_exec(raw.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY) return true;
  sqlite3_exec(raw.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

}  // namespace

TEST(SqlReads, AReadAnswersWhileALongWriteRunsAndSeesTheLastCommit) {
  lrv::testing::TempConfigHome home;
  HostService sql = loaded_service();
  value_of(call(sql, "execute", statement("INSERT INTO report_groups (name) VALUES ('before')")));
  // one batch, one transaction, millions of rows: it holds the write lock for a good while
  json statements =
      json::array({{{"query",
                     "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 1000000) "
                     "INSERT INTO report_groups (name) SELECT 'g' || x FROM n"}}});
  std::atomic<bool> written = false;
  std::thread writer([&] {
    EXPECT_TRUE(call(sql, "batch", {{"db", "sqlite:lrv.db"}, {"statements", statements}}).ok);
    written = true;
  });
  RawDb raw(home.db_path());
  while (!written && !write_locked(raw)) std::this_thread::yield();
  ASSERT_FALSE(written) << "the write ended before a read could be sent beside it";
  json rows = value_of(call(sql, "select", statement("SELECT count(*) AS n FROM report_groups")));
  bool answered_during_write = !written;
  writer.join();
  EXPECT_TRUE(answered_during_write) << "the read waited for the write";
  EXPECT_EQ(rows, json::parse(R"([{"n": 1}])"));
  EXPECT_EQ(value_of(call(sql, "select", statement("SELECT count(*) AS n FROM report_groups"))),
            json::parse(R"([{"n": 1000001}])"));
}

TEST(SqlReads, ReadsSeeWhatTheWriterHoldsAndKeepTheirOwnWrites) {
  struct Case {
    const char* what;
    std::vector<const char*> writes;
    const char* read;
    const char* rows;
  };
  for (const Case& c : {
           Case{"a read after a write answered",
                {"INSERT INTO report_groups (name) VALUES ('a')"},
                "SELECT name FROM report_groups",
                R"([{"name": "a"}])"},
           Case{"a read of the writer's TEMP table",
                {"CREATE TEMP TABLE staged (x)", "INSERT INTO temp.staged VALUES (7)"},
                "SELECT x FROM temp.staged",
                R"([{"x": 7}])"},
           Case{"a select that writes",
                {},
                "INSERT INTO report_groups (name) VALUES ('w') RETURNING name",
                R"([{"name": "w"}])"},
           Case{"several statements, one of them writing",
                {},
                "SELECT 1 AS name; INSERT INTO report_groups (name) VALUES ('v') RETURNING name",
                R"([{"name": 1}, {"name": "v"}])"},
       }) {
    lrv::testing::TempConfigHome home;
    HostService sql = loaded_service();
    for (const char* w : c.writes) value_of(call(sql, "execute", statement(w)));
    EXPECT_EQ(value_of(call(sql, "select", statement(c.read))), json::parse(c.rows)) << c.what;
    if (c.writes.empty()) {
      EXPECT_EQ(RawDb(home.db_path()).scalar("SELECT count(*) FROM report_groups"), "1") << c.what;
    }
  }
}

TEST(SqlReads, AClosedDatabaseAnswersNoRead) {
  lrv::testing::TempConfigHome home;
  HostService sql = loaded_service();
  value_of(call(sql, "close", db));
  EXPECT_EQ(call(sql, "select", statement("SELECT 1")).error, "database sqlite:lrv.db is not loaded");
}
