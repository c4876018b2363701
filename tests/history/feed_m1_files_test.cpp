// M1 history files built from the feed's cache belong to the program: they need no terminal, lie
// in the program's own folder and leave the terminals' exported files as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include "history/component_series.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history_fixtures.h"
#include "tests/support/scoped_env.h"

namespace lrv::history {
namespace {

namespace fs = std::filesystem;
using lrv::testing::ScopedEnv;
using testing::read_text;
using testing::TempFolder;
using testing::trade;
using testing::write_day_bars;
using testing::write_text;

constexpr int64_t day0 = 1'699'920'000;  // 14 November 2023, 00:00 UTC (a Tuesday)
constexpr int64_t d0 = day0 * 1000;
constexpr int64_t minute = 60'000;

fs::path common_of(const fs::path& prefix) {
  return prefix / "drive_c/users/trader/AppData/Roaming/MetaQuotes/Terminal/Common/Files";
}

// ~/.wine and ~/.mt5 each holding a common folder, no APPDATA; a terminal of ~/.mt5 has exported
// its own EURUSD history.
struct TwoPrefixes {
  TempFolder home;
  TempFolder config;
  ScopedEnv home_env{"HOME", home.path().string()};
  ScopedEnv user{"USER", "trader"};
  ScopedEnv no_appdata{"APPDATA", std::nullopt};
  ScopedEnv no_prefix{"WINEPREFIX", std::nullopt};
  ScopedEnv config_env{"XDG_CONFIG_HOME", config.path().string()};
  fs::path wine = home / ".wine";
  fs::path mt5 = home / ".mt5";
  fs::path terminal = mt5 / "drive_c/Program Files/MetaTrader 5/terminal64.exe";
  fs::path exported = common_of(mt5) / "LRV" / "lrv_m1_EURUSD.csv";
  std::string exported_text =
      "meta;EURUSD;1699920000;1699920180\n"
      "1699920000;2.00000000;2.00000000;2.00000000;2.00000000\n"
      "1699920060;2.50000000;2.50000000;2.50000000;2.50000000\n";

  TwoPrefixes() {
    for (const auto& prefix : {wine, mt5}) {
      fs::create_directories(common_of(prefix));
      fs::create_directories(prefix / "dosdevices");
      fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    }
    write_text(terminal, "MZ");
    write_text(exported, exported_text);
  }
};

TEST(FeedM1Files, AreTheProgramsOwnAndNeedNoTerminal) {
  TwoPrefixes h;
  TempFolder cache;
  write_day_bars(cache.path(), "EURUSD", day0, {{0, 1, 1, 1, 1}, {60'000, 1.5, 1.5, 1.5, 1.5}});
  std::vector<TradeIn> trades = {trade("EURUSD", 1, 1, d0, 1, d0 + minute, 1.5, 50)};
  auto n = duka_prepare_m1_cache(cache.path(), {{"EURUSD", d0, d0 + minute}});
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(n.value(), 1u);
  fs::path own = h.config.path() / "com.lorvane.studio" / "M1" / "lrv_m1_EURUSD.csv";
  EXPECT_EQ(read_text(own).substr(0, 33), "meta;EURUSD;1699920000;1699920060");
  // The terminals' common folders are left as they were.
  EXPECT_EQ(read_text(h.exported), h.exported_text);
  EXPECT_FALSE(fs::exists(common_of(h.wine) / "LRV"));

  auto from_cache = reconstruct_equity(1000, trades, cache.path().string());
  ASSERT_TRUE(from_cache.ok()) << from_cache.error();
  EXPECT_EQ(from_cache.value().points.back()[1], 1050);
  auto components = reconstruct_components({trades}, cache.path().string());
  ASSERT_TRUE(components.ok()) << components.error();
  EXPECT_EQ(components.value().t_ms.front(), d0);

  // The terminal's own files are read through the terminal chosen; without one the prefixes are named.
  auto from_terminal = reconstruct_equity(1000, trades, std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, h.terminal.string());
  ASSERT_TRUE(from_terminal.ok()) << from_terminal.error();
  EXPECT_EQ(from_terminal.value().points.front()[0], double(d0));
  auto unchosen = reconstruct_equity(1000, trades);
  ASSERT_FALSE(unchosen.ok());
  EXPECT_NE(unchosen.error().find("no terminal chosen"), std::string::npos) << unchosen.error();
  EXPECT_FALSE(reconstruct_components({trades}).ok());
  EXPECT_TRUE(reconstruct_components({trades}, std::nullopt, h.terminal.string()).ok());
}

}  // namespace
}  // namespace lrv::history
