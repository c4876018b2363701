// The program killed while a page stores a reconstruction in a backtest's row: started again, the
// row holds its old result or the new one whole, never a part of one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/served_program.h"
#include "tests/support/temp_folder.h"

namespace {

using json = nlohmann::json;

json statement(const std::string& query, const std::vector<json>& values) {
  json args = json::object();
  args["db"] = "sqlite:lrv.db";
  args["query"] = query;
  args["values"] = values;
  return args;
}

// A reconstruction as the page stores it, some MiB of points, told apart by its round.
std::string reconstruction(int round) {
  json points = json::array();
  for (int i = 0; i < 120'000; ++i)
    points.push_back({1'700'000'000'000LL + i * 60'000LL, 10'000.0 + round + i * 0.01, 9'990.5});
  return json{{"round", round}, {"points", std::move(points)}, {"max_eq_dd", 12.5}, {"quality_pct", 99.5}}
      .dump();
}

std::unique_ptr<lrv::testing::ServedProgram> started(const std::vector<std::string>& env) {
  auto program = std::make_unique<lrv::testing::ServedProgram>(env);
  EXPECT_TRUE(program->started());
  EXPECT_EQ(program->call("plugin%3Asql%7Cload", json{{"db", "sqlite:lrv.db"}})["ok"], true);
  return program;
}

}  // namespace

TEST(ReconStoreKill, TheRowKeepsItsOldResultOrTheNewOneWhole) {
  lrv::testing::TempFolder dir;
  const auto env = lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata");
  const unsigned seed = 682026;
  std::mt19937 random(seed);
  std::string committed = reconstruction(0);
  {
    auto program = started(env);
    auto inserted = program->call(
        "plugin%3Asql%7Cexecute",
        statement(
            "INSERT INTO reports (created_at, source, platform, stats_json, equity_recon) VALUES (1, 'file', "
            "'mt5', '{}', $1)",
            {json(committed)}));
    ASSERT_EQ(inserted["ok"], true) << inserted.dump();
  }
  int killed_mid_store = 0;
  for (int round = 1; round <= 12; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    const std::string next = reconstruction(round);
    auto program = started(env);
    bool answered = false;
    std::thread store([&] {
      auto stored = program->call(
          "plugin%3Asql%7Cexecute",
          statement("UPDATE reports SET equity_recon = $1 WHERE id = $2", {json(next), json(1)}));
      answered = stored["ok"] == true;
    });
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 120)(random)));
    ::kill(program->pid(), SIGKILL);
    store.join();
    program.reset();
    if (!answered) ++killed_mid_store;

    auto again = started(env);
    auto rows =
        again->call("plugin%3Asql%7Cselect", statement("SELECT equity_recon FROM reports WHERE id = 1", {}));
    ASSERT_EQ(rows["ok"], true) << rows.dump().substr(0, 200);
    ASSERT_EQ(rows["value"].size(), 1u);
    const std::string kept = rows["value"][0]["equity_recon"].get<std::string>();
    // What was answered as stored stays; what was not is either still the old result or all of the new.
    if (answered)
      EXPECT_TRUE(kept == next) << "a stored result was lost";
    else
      EXPECT_TRUE(kept == committed || kept == next) << "the row holds a part: " << kept.size() << " bytes";
    committed = kept;
  }
  // The kills must land during stores for the rule to have been tried.
  EXPECT_GT(killed_mid_store, 0);
}
