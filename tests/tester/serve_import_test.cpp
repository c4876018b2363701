/*
 * Imports cached ticks into the fake terminal through the served program and checks the resulting
 * custom symbol file byte for byte. The test fills the cache, registers the fake, launches the
 * import, then polls stage and status until a result appears. A second test covers argument errors
 * and the null replies of a program that has imported nothing. The ordered json type keeps keys as
 * they arrive, so dumped replies can be compared as text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/fake_terminal/fake_install.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/served_program.h"
#include "tests/tester/import_fixture.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

TEST(ServeImport, CachedTicksReachTheFakeTerminalsCustomSymbol) {
  lrv::testing::TempFolder tree;
  fs::path common = tree.path() / "appdata" / "MetaQuotes" / "Terminal" / "Common" / "Files";
  fs::create_directories(common);
  fs::path cache = tree.path() / "cache";
  // The folder name must match the id given to register_fake_install below, and the same path goes
  // to the fake as its data_dir.
  fs::path data = tree.path() / "appdata" / "MetaQuotes" / "Terminal" / "FA1E0002";
  fs::create_directories(data);
  // Midnight UTC on 15 January 2024.
  constexpr std::int64_t jan15 = 1'705'276'800;  // winter: the EU rule adds nothing
  // The first argument of tick_at is milliseconds into the hour: these ticks fall 10 and 20 ms
  // after midnight, and the next call puts one exactly at 01:00.
  lrv::testing::put_hour(cache, "XTEST", jan15,
                         {lrv::testing::tick_at(10, 12.5), lrv::testing::tick_at(20, 12.75)});
  lrv::testing::put_hour(cache, "XTEST", jan15 + 3600, {lrv::testing::tick_at(0, 13.0)});
  auto fake = lrv::testing::make_fake_install(
      (tree.path() / "mt5").string(),
      {{"data_dir", data.string()}, {"lifetime_ms", "100"}, {"import_stage_ms", "300"}});
  lrv::testing::register_fake_install(fake, (tree.path() / "appdata").string(), "FA1E0002");

  lrv::testing::ServedProgram program(
      lrv::testing::own_folders(tree.path() / "home", tree.path() / "appdata"));
  ASSERT_TRUE(program.started());
  // The range ends at the start of the second hour, and the tick at that very instant is still
  // expected in the output. Two digits make 12.5 come out as 12.50.
  json args = {{"terminalExe", fake.terminal},
               {"dataDir", data.string()},
               {"destDir", cache.string()},
               {"dukaSymbol", "XTEST"},
               {"symbolName", "XTEST.lrv"},
               {"group", "Dukascopy"},
               {"reference", ""},
               {"digits", 2},
               {"kind", "ticks"},
               {"fromUnix", jan15},
               {"toUnix", jan15 + 3600},
               {"gmtOffset", 2},
               {"dst", "eu"},
               {"force", false},
               {"login", nullptr}};
  json launch = program.call<json>("mt5_import_history", args);
  ASSERT_TRUE(launch["ok"].get<bool>()) << launch.dump();
  EXPECT_TRUE(launch["value"]["pid"].is_number_unsigned());

  json status;
  std::vector<std::string> stages;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    // The stage is read before the status, so the final round still records a stage before the
    // loop ends. Comparing with the last entry keeps repeated polls of one stage from adding
    // duplicates.
    json stage = program.call<json>("mt5_import_stage", json::object());
    if (stage["value"].is_string() && (stages.empty() || stages.back() != stage["value"])) {
      stages.push_back(stage["value"]);
    }
    status = program.call<json>("mt5_import_status", {{"minMtimeMs", launch["value"]["started_at_ms"]}});
    if (!status["value"].is_null()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(status["value"].is_object()) << status.dump();
  // Three ticks are the two of the first hour plus the one of the second.
  EXPECT_EQ(status["value"].dump(), R"({"done":true,"ok":true,"message":"OK ticks 3"})");
  // A loaded machine may poll past a stage; those it saw are the script's, in its order.
  const std::vector<std::string> order = {"params ok, creating symbol XTEST.lrv",
                                          "symbol ready, opening csv"};
  ASSERT_FALSE(stages.empty());
  // Keeps the expected stages that were seen, in their expected order. Equality then rejects an
  // unknown stage, a repeat or a reversal, while a skipped stage passes: seeing just the second
  // gives one entry on both sides.
  std::vector<std::string> in_order;
  for (const auto& s : order)
    if (std::find(stages.begin(), stages.end(), s) != stages.end()) in_order.push_back(s);
  EXPECT_EQ(stages, in_order);

  // Two hours of offset and no summer time give 1705284000000 ms, so the first line starts with
  // 1705284000010. The price follows twice.
  std::int64_t local = (jan15 + 2 * 3600) * 1000;
  EXPECT_EQ(lrv::testing::read_bytes(fake.dir + "/custom/XTEST.lrv.ticks"),
            std::to_string(local + 10) + ";12.50;12.50\n" + std::to_string(local + 20) + ";12.75;12.75\n" +
                std::to_string(local + 3'600'000) + ";13.00;13.00\n");
}

TEST(ServeImport, ArgumentsAreReadInOrder) {
  lrv::testing::TempFolder tree;
  lrv::testing::ServedProgram program(
      lrv::testing::own_folders(tree.path() / "home", tree.path() / "appdata"));
  ASSERT_TRUE(program.started());
  // The first argument is a valid string, the second has the wrong type and the rest are absent.
  // The error must name dataDir, not a later missing key.
  json answer = program.call<json>("mt5_import_history", {{"terminalExe", "t"}, {"dataDir", 5}});
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(
      answer["error"].get<std::string>().rfind("invalid args `dataDir` for command `mt5_import_history`", 0),
      0u)
      << answer.dump();
  EXPECT_TRUE(program.call<json>("mt5_import_stage", json::object())["value"].is_null());
  EXPECT_TRUE(program.call<json>("read_symbols_export", {{"minMtimeMs", 0}})["value"].is_null());
}

}  // namespace
