// The reconstruction commands through the real program in serve mode, over loopback HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "history_fixtures.h"
#include "tests/support/served_program.h"

namespace lrv::history {
namespace {

using nlohmann::json;
using testing::TempFolder;
using testing::write_ticks;

constexpr int64_t hour_s = 1'699'977'600;  // Tuesday 14 November 2023, 16:00 UTC
constexpr int64_t h0 = hour_s * 1000;

class ServedRecon : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "appdata" / "MetaQuotes" / "Terminal" / "Common" /
                                        "Files");
    program_ = std::make_unique<lrv::testing::ServedProgram>(
        lrv::testing::own_folders(dir_.path() / "home", dir_.path() / "appdata"));
    ASSERT_TRUE(program_->started());
  }

  json call(const std::string& name, const json& args) { return program_->call(name, args, 120); }

  std::string cache() const { return (dir_.path() / "cache").string(); }

  TempFolder dir_;
  std::unique_ptr<lrv::testing::ServedProgram> program_;
};

json trade_json(int64_t open_ms, double open_price, int64_t close_ms, double close_price, double pl) {
  return {{"ticket", 1},          {"symbol", "SYNTH"},          {"dir", 1},
          {"volume", 1},          {"open_ms", open_ms},         {"open_price", open_price},
          {"close_ms", close_ms}, {"close_price", close_price}, {"pl", pl}};
}

TEST_F(ServedRecon, ReconstructsFromCachedTicks) {
  write_ticks(cache(), "SYNTH", hour_s, {{0, 1.0}, {60'000, 0.9}, {120'000, 1.2}, {180'000, 1.1}});
  json ranges = json::array({json::array({"SYNTH", h0 - 172'800'000, h0 + 86'400'000})});
  EXPECT_EQ(call("duka_recon_available", {{"destDir", cache()}, {"ranges", ranges}, {"kind", "ticks"}}),
            (json{{"ok", true}, {"value", true}}));
  EXPECT_EQ(call("duka_recon_available", {{"destDir", cache()}, {"ranges", ranges}, {"kind", "m1"}}),
            (json{{"ok", true}, {"value", false}}));

  // One buy of 1 lot worth 100 a price unit (its own move), from 1.0 to 1.1 at 180 s.
  json answer =
      call("duka_reconstruct_ticks", {{"deposit", 1000},
                                      {"destDir", cache()},
                                      {"trades", json::array({trade_json(h0, 1.0, h0 + 180'000, 1.1, 10)})}});
  ASSERT_TRUE(answer["ok"]) << answer.dump();
  const json& r = answer["value"];
  EXPECT_EQ(r["points"],
            json::parse("[[" + std::to_string(h0) + ".0,1000.0,1000.0],[" + std::to_string(h0 + 60'000) +
                        ".0,990.0,990.0],[" + std::to_string(h0 + 120'000) + ".0,1020.0,1020.0],[" +
                        std::to_string(h0 + 180'000) + ".0,1010.0,1010.0]]"));
  EXPECT_EQ(r["bars"], 4);
  EXPECT_EQ(r["max_eq_dd"], 10.0);
  EXPECT_EQ(r["max_eq_dd_pct"], 1.0);
  EXPECT_EQ(r["min_equity"], 990.0);
  // The trade's one hour has its file.
  EXPECT_EQ(r["quality_pct"], 100.0);
  EXPECT_EQ(r["bars_covered"], 1);
  EXPECT_EQ(r["bars_expected"], 1);

  EXPECT_EQ(
      call("duka_reconstruct_ticks", {{"deposit", nullptr}, {"destDir", cache()}, {"trades", json::array()}}),
      (json{{"ok", false},
            {"error",
             "invalid args `deposit` for command `duka_reconstruct_ticks`: invalid type: null, "
             "expected f64"}}));
}

TEST_F(ServedRecon, CancelStopsARunningReconstruction) {
  // 120 hours of 10,000 ticks: loading them takes long enough for a cancel to arrive meanwhile.
  std::vector<std::pair<uint32_t, double>> ticks;
  for (uint32_t i = 0; i < 10'000; ++i) ticks.push_back({i * 360, 1.0 + (i % 100) * 1e-4});
  for (int64_t h = 0; h < 120; ++h) write_ticks(cache(), "SYNTH", hour_s + h * 3600, ticks);
  json args = {{"deposit", 1000},
               {"destDir", cache()},
               {"trades", json::array({trade_json(h0, 1.0, h0 + 120 * 3'600'000LL, 1.01, 100)})}};
  auto running = std::async(std::launch::async, [&] { return call("duka_reconstruct_ticks", args); });
  while (running.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
    EXPECT_EQ(call("cancel_recon", json::object()), (json{{"ok", true}, {"value", nullptr}}));
  }
  EXPECT_EQ(running.get(), (json{{"ok", false}, {"error", "cancelled"}}));
  // The next reconstruction clears the flag and runs to its end.
  EXPECT_TRUE(call("duka_reconstruct_ticks", args)["ok"]);
}

}  // namespace
}  // namespace lrv::history
