#include "history/m1_prepare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "history_fixtures.h"
#include "lib/recon_cancel.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::read_text;
using testing::TempFolder;
using testing::write_day_bars;

constexpr int64_t day0 = 1'699'920'000;  // 14 November 2023, 00:00 UTC
constexpr int64_t d0 = day0 * 1000;

TEST(PrepareM1Cache, WritesTheBarsOfTheRangeWithItsMetaLine) {
  CommonFolder common;
  TempFolder cache;
  write_day_bars(cache.path(), "EURUSD", day0, {{60'000, 1.1, 1.2, 1.0, 1.15}, {0, 1, 2, 0.5, 1.5}});
  write_day_bars(cache.path(), "EURUSD", day0 + 86'400, {{120'000, 2, 3, 1, 2.5}});
  auto n = duka_prepare_m1_cache(cache.path(), {{"EURUSD", d0, d0 + 86'400'000 + 120'000}});
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(n.value(), 1u);
  EXPECT_EQ(read_text(common.own_m1() / "lrv_m1_EURUSD.csv"),
            "meta;EURUSD;1699920000;1700006520\n"
            "1699920000;1.00000000;2.00000000;0.50000000;1.50000000\n"
            "1699920060;1.10000000;1.20000000;1.00000000;1.15000000\n"
            "1700006520;2.00000000;3.00000000;1.00000000;2.50000000\n");
}

TEST(PrepareM1Cache, BoundsAndRepeatedTimes) {
  CommonFolder common;
  TempFolder cache;
  write_day_bars(cache.path(), "X", day0,
                 {{0, 1, 1, 1, 1}, {60'000, 2, 2, 2, 2}, {60'000, 3, 3, 3, 3}, {120'000, 4, 4, 4, 4}});
  // A start inside the first bar's second drops it although its day is read; the end is included.
  auto n = duka_prepare_m1_cache(cache.path(), {{"X", d0 + 500, d0 + 120'000}});
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(read_text(common.own_m1() / "lrv_m1_X.csv"),
            "meta;X;1699920060;1699920120\n"
            "1699920060;2.00000000;2.00000000;2.00000000;2.00000000\n"
            "1699920120;4.00000000;4.00000000;4.00000000;4.00000000\n");
}

TEST(PrepareM1Cache, RangesWithoutBarsAreNamedAndNothingIsWritten) {
  CommonFolder common;
  TempFolder cache;
  testing::write_text(common.own_m1() / "lrv_m1_X.csv", "old");
  write_day_bars(cache.path(), "X", day0, {});
  testing::write_text(cache.path() / "X" / "2023" / "10" / "15_min1.lrv1", "bad");
  write_day_bars(cache.path(), "Z", day0, {{0, 1, 1, 1, 1}});
  auto n =
      duka_prepare_m1_cache(cache.path(), {{"X", d0, d0 + 2 * 86'400'000}, {"Z", d0, d0}, {"Y", d0, d0}});
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error(), "no M1 bars in cache for X, Y");
  EXPECT_EQ(read_text(common.own_m1() / "lrv_m1_X.csv"), "old");
  EXPECT_FALSE(std::filesystem::exists(common.own_m1() / "lrv_m1_Y.csv"));
  EXPECT_FALSE(std::filesystem::exists(common.own_m1() / "lrv_m1_Z.csv"));
  EXPECT_EQ(duka_prepare_m1_cache(cache.path(), {}).value(), 0u);
}

TEST(PrepareM1Cache, ARangeWhoseDaysHoldNoBarOfItIsNamed) {
  CommonFolder common;
  TempFolder cache;
  write_day_bars(cache.path(), "X", day0, {{0, 1, 1, 1, 1}});
  write_day_bars(cache.path(), "Z", day0, {{600'000, 1, 1, 1, 1}});
  // Z's day has a bar, but ten minutes after the range.
  auto n = duka_prepare_m1_cache(cache.path(), {{"X", d0, d0}, {"Z", d0, d0 + 60'000}});
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error(), "no M1 bars in cache for Z");
}

TEST(PrepareM1Cache, TwoRangesOfOneSymbolWriteItsFileTwice) {
  CommonFolder common;
  TempFolder cache;
  write_day_bars(cache.path(), "X", day0, {{0, 1, 1, 1, 1}, {60'000, 2, 2, 2, 2}});
  auto n = duka_prepare_m1_cache(cache.path(), {{"X", d0, d0}, {"X", d0 + 60'000, d0 + 60'000}});
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value(), 2u);
  EXPECT_EQ(read_text(common.own_m1() / "lrv_m1_X.csv"),
            "meta;X;1699920060;1699920060\n1699920060;2.00000000;2.00000000;2.00000000;2.00000000\n");
}

TEST(PrepareM1Cache, Failures) {
  TempFolder cache;
  {
    // The files are the program's own: no terminal's common folder is needed.
    CommonFolder common(false);
    EXPECT_EQ(duka_prepare_m1_cache(cache.path(), {}).value(), 0u);
  }
  CommonFolder common;
  EXPECT_EQ(duka_prepare_m1_cache(cache.path(), {{"ok", 0, 0}, {"a/b", 0, 0}}).error(),
            "invalid symbol: contains \"/\"");
  // A write that fails answers the system's text and keeps the files written before.
  write_day_bars(cache.path(), "A", day0, {{0, 1, 1, 1, 1}});
  write_day_bars(cache.path(), "B", day0, {{0, 1, 1, 1, 1}});
  std::filesystem::create_directories(common.own_m1() / "lrv_m1_B.csv" / "inside");
  auto n = duka_prepare_m1_cache(cache.path(), {{"A", d0, d0}, {"B", d0, d0}});
  ASSERT_FALSE(n.ok());
  EXPECT_FALSE(n.error().empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(common.own_m1() / "lrv_m1_A.csv"));
}

TEST(PrepareM1Cache, AGarbageRangeWalksOnlyTheCachedYears) {
  CommonFolder common;
  TempFolder cache;
  write_day_bars(cache.path(), "X", day0, {{0, 1, 1, 1, 1}});
  // The whole signed range of milliseconds: only the days of 2023 are looked at.
  auto n = duka_prepare_m1_cache(cache.path(), {{"X", INT64_MIN, INT64_MAX}});
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(n.value(), 1u);
  EXPECT_EQ(read_text(common.own_m1() / "lrv_m1_X.csv"),
            "meta;X;1699920000;1699920000\n1699920000;1.00000000;1.00000000;1.00000000;1.00000000\n");
  EXPECT_EQ(duka_prepare_m1_cache(cache.path(), {{"Y", INT64_MIN, INT64_MAX}}).error(),
            "no M1 bars in cache for Y");
}

TEST(PrepareM1Cache, TheCancelFlagStopsTheWalkOfADayRange) {
  TempFolder cache;
  write_day_bars(cache.path(), "X", day0, {{0, 1, 1, 1, 1}});
  std::atomic<bool> cancel{true};
  auto text = m1_file_text_from_cache(cache.path(), {"X", d0, d0}, cancel);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "cancelled");
  cancel.store(false);
  EXPECT_FALSE(m1_file_text_from_cache(cache.path(), {"X", d0, d0}, cancel).value().empty());
}

TEST(PrepareM1Cache, ClearsACancelMadeBeforeItStarts) {
  CommonFolder common;
  TempFolder cache;
  write_day_bars(cache.path(), "X", day0, {{0, 1, 1, 1, 1}});
  recon_cancel.store(true);
  auto n = duka_prepare_m1_cache(cache.path(), {{"X", d0, d0}});
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value(), 1u);
  EXPECT_FALSE(recon_cancel.load());
}

}  // namespace
}  // namespace lrv::history
