#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "sql_test_support.h"
#include "tests/support/served_program.h"

namespace {

nlohmann::json ok(nlohmann::json value) { return {{"ok", true}, {"value", std::move(value)}}; }

}  // namespace

TEST(SqlServeMode, PageLoadsAndUsesTheDatabaseThroughTheBridge) {
  lrv::testing::TempConfigHome home;
  lrv::testing::ServedProgram program({"XDG_CONFIG_HOME=" + home.root()});
  EXPECT_TRUE(std::regex_match(program.address(),
                               std::regex(R"(^http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})\n$)")))
      << program.address();
  EXPECT_FALSE(std::filesystem::exists(home.folder()));

  const nlohmann::json db = {{"db", "sqlite:lrv.db"}};
  auto statement = [](const std::string& query, nlohmann::json values) {
    return nlohmann::json{{"db", "sqlite:lrv.db"}, {"query", query}, {"values", std::move(values)}};
  };
  EXPECT_EQ(program.call("plugin%3Asql%7Cload", db), ok("sqlite:lrv.db"));
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cexecute", statement("PRAGMA foreign_keys = ON", nlohmann::json::array())),
      ok({{"rowsAffected", 0}, {"lastInsertId", 0}}));
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cselect", statement("PRAGMA journal_mode = WAL", nlohmann::json::array())),
      ok(nlohmann::json::parse(R"([{"journal_mode": "wal"}])")));
  EXPECT_TRUE(program.call("plugin%3Asql%7Cexecute",
                           statement("PRAGMA busy_timeout = 5000", nlohmann::json::array()))["ok"]);

  EXPECT_EQ(
      program.call("plugin%3Asql%7Cexecute",
                   statement("INSERT INTO cloud_cache (kind, items_json, synced_at) VALUES ($1, $2, $3)",
                             {"backtests", "[]", 1700000000000LL})),
      ok({{"rowsAffected", 1}, {"lastInsertId", 1}}));
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cselect",
                   statement("SELECT items_json, synced_at FROM cloud_cache WHERE kind = $1", {"backtests"})),
      ok(nlohmann::json::parse(R"([{"items_json": "[]", "synced_at": 1700000000000}])")));
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cselect", statement("SELECT * FROM nowhere", nlohmann::json::array())),
      (nlohmann::json{{"ok", false}, {"error", "no such table: nowhere"}}));
  EXPECT_EQ(program.call("plugin%3Asql%7Cload", {{"db", "sqlite:../elsewhere.db"}})["ok"], false);

  lrv::testing::RawDb raw(home.db_path());
  EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM _lrv_migrations"), "11");
  EXPECT_FALSE(std::filesystem::exists(home.root() + "/elsewhere.db"));
}

TEST(SqlServeMode, AnAnswerIsBuiltOnceAndStopsAtTheCap) {
  lrv::testing::TempConfigHome home;
  lrv::testing::ServedProgram program({"XDG_CONFIG_HOME=" + home.root()});
  ASSERT_EQ(program.call("plugin%3Asql%7Cload", nlohmann::json{{"db", "sqlite:lrv.db"}})["ok"], true);
  // Rows of a 1 MiB blob of zeros, each some 2 MiB of JSON text ("0," a byte).
  auto blobs = [](int rows) {
    return nlohmann::json{
        {"db", "sqlite:lrv.db"},
        {"query", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                      std::to_string(rows) + ") SELECT zeroblob(1048576) AS b FROM c"},
        {"values", nlohmann::json::array()}};
  };
  constexpr std::size_t mib = 1024;  // in KiB
  constexpr std::size_t cap = 256 * mib;

  // The most the program held beyond what it held before `call`.
  auto held_during = [&](auto call) {
    // Once reset, the peak starts from what the program holds now and only grows.
    lrv::testing::reset_peak_memory(program.pid());
    const std::size_t before = lrv::testing::memory_kib(program.pid(), "VmHWM");
    call();
    return lrv::testing::peak_growth_kib(program.pid(), before);
  };

  // Within the cap: the text is made once, in the buffer the answer is sent from.
  std::optional<std::string> within;
  const std::size_t held_within =
      held_during([&] { within = program.post("plugin%3Asql%7Cselect", blobs(100).dump()); });
  ASSERT_TRUE(within);
  const std::size_t size = within->size() / 1024;
  EXPECT_GE(size, 200 * mib);
  EXPECT_TRUE(within->starts_with(R"({"ok":true,"value":[{"b":[0,0,)"));
  within.reset();
  EXPECT_LT(held_within, size + size / 4);

  // Past it: the answer stops at the cap and holds no more than that meanwhile.
  nlohmann::json past;
  const std::size_t held_past =
      held_during([&] { past = program.call("plugin%3Asql%7Cselect", blobs(200)); });
  EXPECT_EQ(past, (nlohmann::json{{"ok", false}, {"error", "result too large"}}));
  EXPECT_LT(held_past, cap + cap / 5);
}
