#include "host/sql/sql_migrate.h"

#include <gtest/gtest.h>

#include "host/sql/migrations/migration_list.h"
#include "host/sql/sql_checksum.h"
#include "host/sql/sql_connection.h"
#include "sql_test_support.h"

using lrv::host::Migration;
using lrv::host::run_migrations;
using lrv::testing::RawDb;

namespace {

std::vector<Migration> first_versions(std::size_t count) {
  std::vector<Migration> list = lrv::migration_list();
  list.resize(count);
  return list;
}

class MigrateTest : public ::testing::Test {
 protected:
  void SetUp() override { reopen_fresh(); }

  // Starts over on a new, empty file.
  void reopen_fresh() {
    db_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(home_.db_path() + suffix);
    auto opened = lrv::host::open_database(home_.folder(), "lrv.db");
    ASSERT_TRUE(opened.connection) << opened.error;
    db_ = std::move(opened.connection);
  }

  // Runs the list; answers the error text, "" for success.
  std::string migrate(const std::vector<Migration>& list) {
    auto error = run_migrations(db_.get(), list);
    return error ? *error : "";
  }
  std::vector<std::string> recorded(const char* column = "version") const {
    return RawDb(home_.db_path())
        .column(std::string("SELECT ") + column + " FROM _lrv_migrations ORDER BY version");
  }
  std::vector<std::string> columns(const std::string& table) const {
    return RawDb(home_.db_path()).column("SELECT name FROM pragma_table_info('" + table + "')");
  }
  bool has_table(const std::string& name) const {
    return RawDb(home_.db_path()).scalar("SELECT count(*) FROM sqlite_master WHERE name = '" + name + "'") ==
           "1";
  }

  lrv::testing::TempConfigHome home_;
  lrv::host::Connection db_;
};

}  // namespace

TEST_F(MigrateTest, FreshFileGetsAllElevenVersionsInOrder) {
  ASSERT_EQ(migrate(lrv::migration_list()), "");
  EXPECT_EQ(recorded(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
  EXPECT_EQ(recorded("success"), std::vector<std::string>(11, "1"));
  EXPECT_EQ(recorded("description").at(6), "portfolio items v2: component filters");
  for (const std::string& t : recorded("execution_time")) EXPECT_GE(std::stoll(t), 0);
  for (const std::string& t : recorded("length(checksum)")) EXPECT_EQ(t, "48");
  RawDb raw(home_.db_path());
  EXPECT_EQ(
      raw.scalar("SELECT hex(checksum) FROM _lrv_migrations WHERE version = 4"),
      "63E8DAA9ABD3E3D3FD544C4F41A40CBE929469D17F4C8B4095510E7CE362A057CBD943D8BEB19D96D619A62D53891ECB");
  EXPECT_EQ(raw.scalar("SELECT installed_on FROM _lrv_migrations WHERE version = 1").size(), 19u);

  EXPECT_EQ(columns("reports"), (std::vector<std::string>{"id",
                                                          "created_at",
                                                          "source",
                                                          "platform",
                                                          "expert",
                                                          "symbol",
                                                          "period",
                                                          "model",
                                                          "deposit",
                                                          "currency",
                                                          "date_from",
                                                          "date_to",
                                                          "broker_server",
                                                          "stats_json",
                                                          "raw_path",
                                                          "name",
                                                          "group_id",
                                                          "list_stats",
                                                          "equity_recon",
                                                          "cloud_id",
                                                          "cloud_synced_at"}));
  EXPECT_EQ(columns("portfolios"),
            (std::vector<std::string>{"id", "name", "description", "created_at", "group_id", "list_stats",
                                      "equity_recon", "cloud_id", "cloud_synced_at"}));
  EXPECT_EQ(columns("portfolio_items"),
            (std::vector<std::string>{"id", "portfolio_id", "report_id", "multiplier", "sort_order",
                                      "filter_kind", "filter_value"}));
  EXPECT_EQ(columns("cloud_cache"), (std::vector<std::string>{"kind", "items_json", "synced_at"}));
  EXPECT_EQ(columns("analysis_settings"), (std::vector<std::string>{"report_id", "json"}));
  EXPECT_EQ(columns("deals").size(), 16u);
  for (const char* t : {"report_groups", "portfolio_groups", "idx_deals_report"})
    EXPECT_TRUE(has_table(t)) << t;
  EXPECT_FALSE(has_table("portfolio_items_v2"));
}

TEST_F(MigrateTest, SecondRunAppliesNothing) {
  ASSERT_EQ(migrate(lrv::migration_list()), "");
  auto times = recorded("execution_time");
  sqlite3_int64 changes = sqlite3_total_changes64(db_.get());
  ASSERT_EQ(migrate(lrv::migration_list()), "");
  EXPECT_EQ(sqlite3_total_changes64(db_.get()), changes);
  EXPECT_EQ(recorded("execution_time"), times);
}

TEST_F(MigrateTest, VersionSixFileMigratesAndKeepsPortfolioMembers) {
  ASSERT_EQ(migrate(first_versions(6)), "");
  RawDb raw(home_.db_path());
  raw.exec(
      "INSERT INTO portfolios (id, name, created_at) VALUES (1, 'p', 5), (2, 'q', 6);"
      "INSERT INTO portfolio_items (portfolio_id, report_id, multiplier, sort_order) VALUES"
      " (1, 10, 1.5, 0), (1, 11, 2, 1), (2, 10, 1, 0)");
  ASSERT_EQ(migrate(lrv::migration_list()), "");
  EXPECT_EQ(recorded().size(), 11u);
  EXPECT_EQ(raw.column(
                "SELECT portfolio_id || '|' || report_id || '|' || multiplier || '|' || sort_order || '|' ||"
                " coalesce(filter_kind, 'NULL') || '|' || coalesce(filter_value, 'NULL') || '|' || typeof(id)"
                " FROM portfolio_items ORDER BY portfolio_id, sort_order"),
            (std::vector<std::string>{"1|10|1.5|0|NULL|NULL|integer", "1|11|2.0|1|NULL|NULL|integer",
                                      "2|10|1.0|0|NULL|NULL|integer"}));
  EXPECT_EQ(raw.scalar("SELECT count(DISTINCT id) FROM portfolio_items"), "3");
  // No longer unique: the same backtest may join the same portfolio again.
  raw.exec("INSERT INTO portfolio_items (portfolio_id, report_id) VALUES (1, 10)");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM portfolio_items WHERE portfolio_id = 1 AND report_id = 10"),
            "2");
}

TEST_F(MigrateTest, RecordedStateThatStopsTheRun) {
  struct Case {
    const char* what;
    const char* tamper;
    std::string error;
  };
  for (const Case& c : {
           Case{"changed text", nullptr, "migration 5 was previously applied but has been modified"},
           Case{"newer version",
                "INSERT INTO _lrv_migrations (version, description, success, checksum, execution_time)"
                " VALUES (12, 'future', TRUE, X'00', 1)",
                "migration 12 was previously applied but is missing in the resolved migrations"},
           Case{"unsuccessful row", "UPDATE _lrv_migrations SET success = FALSE WHERE version = 3",
                "migration 3 is partially applied; repair the database and remove its row from "
                "_lrv_migrations"},
       }) {
    SCOPED_TRACE(c.what);
    reopen_fresh();
    ASSERT_EQ(migrate(first_versions(6)), "");
    std::vector<Migration> list = lrv::migration_list();
    if (c.tamper)
      RawDb(home_.db_path()).exec(c.tamper);
    else
      list[4].sql += " ";
    auto before = recorded("version || success || hex(checksum) || execution_time");
    EXPECT_EQ(migrate(list), c.error);
    EXPECT_EQ(recorded("version || success || hex(checksum) || execution_time"), before);
    EXPECT_FALSE(has_table("cloud_cache"));
  }
}

TEST_F(MigrateTest, FailureMidwayKeepsEarlierVersionsAndRollsBackItsOwn) {
  struct Case {
    const char* what;
    const char* sql;
    const char* error;
  };
  for (const Case& c : {
           Case{"single statement", "ALTER TABLE nowhere ADD COLUMN x TEXT;",
                "while executing migration 3: no such table: nowhere"},
           Case{"second statement", "CREATE TABLE half (x); ALTER TABLE nowhere ADD COLUMN x TEXT;",
                "while executing migration 3: no such table: nowhere"},
           Case{"syntax", "CREATE TABLE half (x); CREAT TABLE y (z);",
                "while executing migration 3: near \"CREAT\": syntax error"},
       }) {
    SCOPED_TRACE(c.what);
    std::vector<Migration> list = lrv::migration_list();
    list[2].sql = c.sql;
    EXPECT_EQ(migrate(list), c.error);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(has_table("analysis_settings"));
    EXPECT_FALSE(has_table("half"));
    EXPECT_FALSE(has_table("report_groups"));
    // The next run tries the failed version again.
    ASSERT_EQ(migrate(first_versions(2)), "");
  }
  ASSERT_EQ(migrate(lrv::migration_list()), "");
  EXPECT_EQ(recorded().size(), 11u);
}

TEST_F(MigrateTest, ExistingCloudCacheTableGetsVersionTen) {
  ASSERT_EQ(migrate(first_versions(9)), "");
  RawDb raw(home_.db_path());
  raw.exec(
      "CREATE TABLE cloud_cache (kind TEXT PRIMARY KEY, items_json TEXT NOT NULL, synced_at INTEGER NOT "
      "NULL);"
      "INSERT INTO cloud_cache VALUES ('backtests', '[]', 7)");
  ASSERT_EQ(migrate(lrv::migration_list()), "");
  EXPECT_EQ(recorded().at(9), "10");
  EXPECT_EQ(raw.scalar("SELECT synced_at FROM cloud_cache WHERE kind = 'backtests'"), "7");
}

TEST_F(MigrateTest, DeletingReportCascadesToDealsAndSettingsOnly) {
  ASSERT_EQ(migrate(lrv::migration_list()), "");
  RawDb raw(home_.db_path());
  raw.exec(
      "PRAGMA foreign_keys = ON;"
      "INSERT INTO report_groups (id, name) VALUES (3, 'g');"
      "INSERT INTO reports (id, created_at, source, platform, stats_json, group_id) VALUES"
      " (1, 1, 'tester', 'mt5', '{}', 3), (2, 2, 'tester', 'mt5', '{}', 3);"
      "INSERT INTO deals (report_id, seq, time_ms) VALUES (1, 0, 10), (1, 1, 11), (2, 0, 12);"
      "INSERT INTO analysis_settings (report_id, json) VALUES (1, '{}'), (2, '{}');"
      "INSERT INTO portfolios (id, name, created_at) VALUES (9, 'p', 1);"
      "INSERT INTO portfolio_items (portfolio_id, report_id) VALUES (9, 1), (9, 2);"
      "DELETE FROM reports WHERE id = 1");
  EXPECT_EQ(raw.column("SELECT report_id FROM deals"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(raw.column("SELECT report_id FROM analysis_settings"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(raw.column("SELECT report_id FROM portfolio_items ORDER BY report_id"),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM report_groups"), "1");
}

// A library that kept the items of a deleted portfolio: the stray items go, the rest stay with
// their ids, a deleted portfolio takes its items along, and no new portfolio takes a used id.
TEST_F(MigrateTest, PortfolioItemsFollowTheirPortfolio) {
  ASSERT_EQ(migrate(first_versions(10)), "");
  RawDb raw(home_.db_path());
  raw.exec(
      "INSERT INTO portfolios (id, name, created_at, cloud_id) VALUES (2, 'kept', 1, 40), (5, 'top', 2, "
      "NULL);"
      "INSERT INTO portfolio_items (id, portfolio_id, report_id, multiplier, filter_kind, filter_value) "
      "VALUES"
      " (1, 2, 7, 0.5, 'symbol', 'EURUSD'), (2, 3, 8, 1, NULL, NULL), (3, 5, 9, 2, NULL, NULL),"
      " (4, 6, 9, 1, NULL, NULL)");
  ASSERT_EQ(migrate(lrv::migration_list()), "");
  EXPECT_EQ(raw.column("SELECT id || ':' || portfolio_id || ':' || report_id || ':' || multiplier || ':' || "
                       "filter_value FROM portfolio_items WHERE filter_value IS NOT NULL"),
            (std::vector<std::string>{"1:2:7:0.5:EURUSD"}));
  EXPECT_EQ(raw.column("SELECT id FROM portfolio_items ORDER BY id"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(raw.scalar("SELECT name || cloud_id FROM portfolios WHERE id = 2"), "kept40");
  raw.exec(
      "PRAGMA foreign_keys = ON;"
      "DELETE FROM portfolios WHERE id = 5;"
      "INSERT INTO portfolios (name, created_at) VALUES ('fresh', 3)");
  EXPECT_EQ(raw.column("SELECT portfolio_id FROM portfolio_items"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(raw.scalar("SELECT id FROM portfolios WHERE name = 'fresh'"), "6");
}
