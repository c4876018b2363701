#include "host/sql/sql_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/sql/migrations/migration_list.h"
#include "sql_test_support.h"

using lrv::host::HostService;
using lrv::host::make_sql_service;
using lrv::host::Migration;
using lrv::testing::call;
using lrv::testing::RawDb;
using lrv::testing::value_of;
using nlohmann::json;

namespace {

const json db = {{"db", "sqlite:lrv.db"}};

HostService service(std::vector<Migration> migrations = lrv::migration_list()) {
  return make_sql_service({"sqlite:lrv.db", "com.lorvane.studio", std::move(migrations)});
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

TEST(SqlService, FileAndFolderAreCreatedOnlyByTheFirstLoad) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  EXPECT_FALSE(std::filesystem::exists(home.folder()));
  EXPECT_EQ(value_of(call(sql, "load", db)), "sqlite:lrv.db");
  ASSERT_TRUE(std::filesystem::exists(home.db_path()));
  EXPECT_EQ(RawDb(home.db_path()).scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(RawDb(home.db_path()).scalar("SELECT count(*) FROM _lrv_migrations"), "11");
  EXPECT_EQ(value_of(call(sql, "load", db)), "sqlite:lrv.db");
}

TEST(SqlService, OnlyTheConfiguredDatabaseCanBeLoaded) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  for (const char* url : {"sqlite:../x.db", "sqlite:other.db", "sqlite:/tmp/lrv.db", "lrv.db", ""}) {
    auto a = call(sql, "load", {{"db", url}});
    EXPECT_FALSE(a.ok) << url;
    EXPECT_EQ(a.error, std::string("unknown database ") + url + ": only sqlite:lrv.db can be loaded");
  }
  EXPECT_FALSE(std::filesystem::exists(home.folder()));
  EXPECT_FALSE(std::filesystem::exists(home.root() + "/x.db"));
}

TEST(SqlService, StatementsRunOnlyOnALoadedDatabase) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  EXPECT_EQ(call(sql, "select", statement("SELECT 1")).error, "database sqlite:lrv.db is not loaded");
  EXPECT_EQ(call(sql, "close", db).error, "database sqlite:lrv.db is not loaded");
  value_of(call(sql, "load", db));
  EXPECT_EQ(value_of(call(sql, "execute", statement("INSERT INTO report_groups (name) VALUES ($1)", {"g"}))),
            (json{{"rowsAffected", 1}, {"lastInsertId", 1}}));
  EXPECT_EQ(value_of(call(sql, "select", statement("SELECT id, name FROM report_groups"))),
            json::parse(R"([{"id": 1, "name": "g"}])"));
  EXPECT_EQ(call(sql, "select", {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}}).error,
            "database sqlite:other.db is not loaded");
  EXPECT_EQ(value_of(call(sql, "close", db)), true);
  EXPECT_EQ(call(sql, "execute", statement("SELECT 1")).error, "database sqlite:lrv.db is not loaded");
}

TEST(SqlService, ArgumentsAreChecked) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  value_of(call(sql, "load", db));
  struct Case {
    const char* op;
    json args;
    const char* error;
  };
  for (const Case& c : {
           Case{"load", json::object(), "invalid args: db must be a text"},
           Case{"load", {{"db", 1}}, "invalid args: db must be a text"},
           Case{"select", {{"db", "sqlite:lrv.db"}}, "invalid args: query must be a text"},
           Case{"execute", {{"db", "sqlite:lrv.db"}, {"query", 1}}, "invalid args: query must be a text"},
           Case{"execute", statement("SELECT 1", "x"), "invalid args: values must be an array"},
           Case{"batch", db, "invalid args: statements must be an array"},
           Case{"batch",
                {{"db", "sqlite:lrv.db"}, {"statements", {{{"query", "SELECT 1"}}, {{"values", {1}}}}}},
                "invalid args: statements[1].query must be a text"},
           Case{"drop", db, "Command plugin:sql|drop not found"},
       }) {
    auto a = call(sql, c.op, c.args);
    EXPECT_FALSE(a.ok) << c.op << " " << c.args.dump();
    EXPECT_EQ(a.error, c.error) << c.op << " " << c.args.dump();
  }
  EXPECT_EQ(value_of(call(sql, "select", {{"db", "sqlite:lrv.db"}, {"query", "SELECT $1 AS a"}})),
            json::parse(R"([{"a": null}])"));
  EXPECT_EQ(value_of(call(sql, "select", statement("SELECT $1 AS a", nullptr))),
            json::parse(R"([{"a": null}])"));
}

TEST(SqlService, ASelectAnswersRowsAsArraysWhenAsked) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  value_of(call(sql, "load", db));
  value_of(call(sql, "execute", statement("INSERT INTO report_groups (name) VALUES ('g1'), ('g2')")));
  auto select = [&](const std::string& query, json arrays) {
    json args = statement(query);
    args["arrays"] = std::move(arrays);
    return call(sql, "select", args);
  };
  struct Case {
    const char* query;
    json arrays;
    const char* answer;
  };
  for (const Case& c : {
           Case{"SELECT id, name AS n FROM report_groups ORDER BY id", true,
                R"({"columns": ["id", "n"], "rows": [[1, "g1"], [2, "g2"]]})"},
           Case{"SELECT id, name FROM report_groups WHERE id > 9", true,
                R"({"columns": ["id", "name"], "rows": []})"},
           Case{"UPDATE report_groups SET name = name", true, R"({"columns": [], "rows": []})"},
           Case{"SELECT 1 AS a; SELECT 2 AS a", true, R"({"columns": ["a"], "rows": [[1], [2]]})"},
           Case{"SELECT 1 AS a", false, R"([{"a": 1}])"},
           Case{"SELECT 1 AS a", nullptr, R"([{"a": 1}])"},
       }) {
    EXPECT_EQ(value_of(select(c.query, c.arrays)), json::parse(c.answer)) << c.query << " " << c.arrays;
  }
  EXPECT_EQ(select("SELECT 1 AS a; SELECT 2 AS b", true).error,
            "the statements answer rows of different columns");
  EXPECT_EQ(select("SELECT 1 AS a", "yes").error, "invalid args: arrays must be a boolean");
  // Other calls keep their shape.
  json args = statement("UPDATE report_groups SET name = name");
  args["arrays"] = true;
  EXPECT_EQ(value_of(call(sql, "execute", args)), (json{{"rowsAffected", 2}, {"lastInsertId", 0}}));
}

TEST(SqlService, ARefusedBeginLeavesTheNextWritesFree) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  value_of(call(sql, "load", db));
  for (const char* op : {"execute", "select"}) {
    EXPECT_EQ(
        call(sql, op, statement("BEGIN")).error,
        "BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT and RELEASE are not allowed: each call commits by itself");
  }
  json statements = json::array({{{"query", "INSERT INTO report_groups (name) VALUES ('g')"}}});
  EXPECT_EQ(value_of(call(sql, "batch", {{"db", "sqlite:lrv.db"}, {"statements", statements}})),
            json::parse(R"([{"rowsAffected": 1, "lastInsertId": 1}])"));
  EXPECT_EQ(RawDb(home.db_path()).scalar("SELECT count(*) FROM report_groups"), "1");
}

TEST(SqlService, MigrationsRunOncePerProcess) {
  lrv::testing::TempConfigHome home;
  {
    HostService sql = service();
    value_of(call(sql, "load", db));
    // Undo version 10 behind the service's back: a reload must not run it again.
    value_of(call(sql, "execute",
                  statement("DROP TABLE cloud_cache; DELETE FROM _lrv_migrations WHERE version = 10")));
    value_of(call(sql, "close", db));
    value_of(call(sql, "load", db));
    EXPECT_EQ(RawDb(home.db_path()).scalar("SELECT count(*) FROM sqlite_master WHERE name = 'cloud_cache'"),
              "0");
  }
  // The next process applies what is missing, and only that.
  std::string times =
      RawDb(home.db_path()).scalar("SELECT group_concat(execution_time) FROM _lrv_migrations");
  HostService next = service();
  value_of(call(next, "load", db));
  RawDb raw(home.db_path());
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'cloud_cache'"), "1");
  EXPECT_EQ(raw.scalar("SELECT group_concat(execution_time) FROM _lrv_migrations WHERE version <> 10"),
            times);
}

TEST(SqlService, FailedMigrationRunFailsEveryLaterLoad) {
  lrv::testing::TempConfigHome home;
  std::vector<Migration> list = lrv::migration_list();
  list[3].sql = "CREATE TABLE report_groups (id INTEGER PRIMARY KEY); CREATE TABLE reports (x);";
  HostService sql = service(list);
  const std::string error = "while executing migration 4: table reports already exists";
  EXPECT_EQ(call(sql, "load", db).error, error);
  EXPECT_EQ(call(sql, "load", db).error, error);
  EXPECT_EQ(call(sql, "select", statement("SELECT 1")).error, "database sqlite:lrv.db is not loaded");
  EXPECT_EQ(RawDb(home.db_path()).scalar("SELECT group_concat(version) FROM _lrv_migrations"), "1,2,3");
  // A new process with the right texts carries on from version 4.
  HostService fixed = service();
  value_of(call(fixed, "load", db));
  EXPECT_EQ(RawDb(home.db_path()).scalar("SELECT count(*) FROM _lrv_migrations"), "11");
}

TEST(SqlService, ChangedMigrationTextFailsTheLoadAndChangesNothing) {
  lrv::testing::TempConfigHome home;
  value_of(call(service(), "load", db));
  std::vector<Migration> list = lrv::migration_list();
  list[6].sql.insert(list[6].sql.find("INSERT"), " ");
  HostService sql = service(list);
  EXPECT_EQ(call(sql, "load", db).error, "migration 7 was previously applied but has been modified");
  EXPECT_EQ(call(sql, "load", db).error, "migration 7 was previously applied but has been modified");
}

TEST(SqlService, FileThatIsNoDatabaseIsRefusedAndKept) {
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
  };
  std::string page(4096, '\x5a');
  for (const Case& c : {
           Case{"text file", [] { return std::string("these are my notes, not a database\n"); }},
           Case{"binary noise", [&] { return page + page; }},
           Case{"damaged header",
                [] {
                  lrv::testing::TempConfigHome other;
                  RawDb(other.root() + "/x.db").exec("CREATE TABLE a (b); INSERT INTO a VALUES (1)");
                  std::string bytes = lrv::testing::read_file(other.root() + "/x.db");
                  bytes.replace(0, 6, "SQLITE");
                  return bytes;
                }},
       }) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.bytes();
    lrv::testing::TempConfigHome home;
    lrv::testing::write_file(home.db_path(), bytes);
    HostService sql = service();
    for (int attempt = 0; attempt < 2; ++attempt)
      EXPECT_EQ(call(sql, "load", db).error,
                "unable to open the database " + home.db_path() + ": file is not a database");
    EXPECT_EQ(lrv::testing::read_file(home.db_path()), bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.folder()), {}), 1);
  }
}

TEST(SqlService, UnusablePlacesGiveClearErrors) {
  lrv::testing::TempConfigHome home;
  std::filesystem::create_directories(home.db_path());
  HostService sql = service();
  EXPECT_EQ(call(sql, "load", db).error,
            "unable to open the database " + home.db_path() + ": not a regular file");
  // The migrations wait for a load that opens the file.
  std::filesystem::remove(home.db_path());
  EXPECT_EQ(value_of(call(sql, "load", db)), "sqlite:lrv.db");
  EXPECT_EQ(RawDb(home.db_path()).scalar("SELECT count(*) FROM _lrv_migrations"), "11");

  lrv::testing::TempConfigHome blocked;
  lrv::testing::write_file(blocked.root() + "/com.lorvane.studio", "a file where the folder belongs");
  auto a = call(service(), "load", db);
  EXPECT_EQ(a.error.rfind("unable to create the folder " + blocked.folder() + ": ", 0), 0u) << a.error;
}

TEST(SqlService, BatchRunsInOneTransaction) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  value_of(call(sql, "load", db));
  value_of(
      call(sql, "execute", statement("INSERT INTO portfolios (id, name, created_at) VALUES (1, 'p', 0)")));
  auto items = [&](json values) {
    return json{{"query",
                 "INSERT INTO portfolio_items (portfolio_id, report_id, multiplier, sort_order) VALUES ($1, "
                 "$2, $3, $4)"},
                {"values", std::move(values)}};
  };
  json replace = {{"db", "sqlite:lrv.db"},
                  {"statements",
                   {{{"query", "DELETE FROM portfolio_items WHERE portfolio_id = $1"}, {"values", {1}}},
                    items({1, 10, 1.5, 0}),
                    items({1, 11, 2, 1})}}};
  EXPECT_EQ(value_of(call(sql, "batch", replace)), json::parse(R"([{"rowsAffected": 0, "lastInsertId": 0},
    {"rowsAffected": 1, "lastInsertId": 1}, {"rowsAffected": 1, "lastInsertId": 2}])"));

  json failing = {{"db", "sqlite:lrv.db"},
                  {"statements",
                   {{{"query", "DELETE FROM portfolio_items WHERE portfolio_id = $1"}, {"values", {1}}},
                    items({1, 12, 1, 0}),
                    items({1, nullptr, 1, 1})}}};
  EXPECT_EQ(call(sql, "batch", failing).error, "NOT NULL constraint failed: portfolio_items.report_id");
  EXPECT_EQ(
      value_of(call(sql, "select", statement("SELECT report_id FROM portfolio_items ORDER BY sort_order"))),
      json::parse(R"([{"report_id": 10}, {"report_id": 11}])"));
  EXPECT_EQ(value_of(call(sql, "batch", {{"db", "sqlite:lrv.db"}, {"statements", json::array()}})),
            json::array());
}

TEST(SqlService, CallsFromSeveralThreadsAreSerialised) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  value_of(call(sql, "load", db));
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (!call(sql, "execute", statement("INSERT INTO report_groups (name) VALUES ($1)", {t})).ok)
          ++failures;
        if (!call(sql, "select", statement("SELECT count(*) AS n FROM report_groups")).ok) ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(value_of(call(sql, "select", statement("SELECT count(*) AS n FROM report_groups"))),
            json::parse(R"([{"n": 200}])"));
}

// Reads beside writes: a select that only reads runs on a connection of its own, so it answers
// while a long write runs and sees every write answered before it; what only the writer holds
// (its TEMP tables) and selects that write stay on the writer.
TEST(SqlReads, AReadAnswersWhileALongWriteRunsAndSeesTheLastCommit) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  value_of(call(sql, "load", db));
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
    HostService sql = service();
    value_of(call(sql, "load", db));
    for (const char* w : c.writes) value_of(call(sql, "execute", statement(w)));
    EXPECT_EQ(value_of(call(sql, "select", statement(c.read))), json::parse(c.rows)) << c.what;
    if (c.writes.empty()) {
      EXPECT_EQ(RawDb(home.db_path()).scalar("SELECT count(*) FROM report_groups"), "1") << c.what;
    }
  }
}

TEST(SqlReads, AClosedDatabaseAnswersNoRead) {
  lrv::testing::TempConfigHome home;
  HostService sql = service();
  value_of(call(sql, "load", db));
  value_of(call(sql, "close", db));
  EXPECT_EQ(call(sql, "select", statement("SELECT 1")).error, "database sqlite:lrv.db is not loaded");
}
