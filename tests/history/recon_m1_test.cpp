#include "history/recon_m1.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "history/m1_csv_paths.h"
#include "history_fixtures.h"
#include "lib/recon_cancel.h"

namespace lrv::history {
namespace {

using testing::Bar;
using testing::CommonFolder;
using testing::flat_bars;
using testing::trade;
using testing::write_m1_csv;

constexpr int64_t base_s = 1'699'999'980;  // Tuesday 14 November 2023, 22:13 UTC
constexpr int64_t t0 = base_s * 1000;
constexpr int64_t minute = 60'000;

struct Pt {
  double t, equity, low;
};

void expect_points(const EquityResult& r, const std::vector<Pt>& expected) {
  ASSERT_EQ(r.points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.points[i][0], expected[i].t);
    EXPECT_EQ(r.points[i][1], expected[i].equity);
    EXPECT_EQ(r.points[i][2], expected[i].low);
  }
}

Result<EquityResult> run(double deposit, const std::vector<TradeIn>& trades) {
  return reconstruct_equity(deposit, trades);
}

TEST(ReconstructEquity, BuyValuedWithAnEstimateFromTwoTrades) {
  CommonFolder common;
  // Unit values 100 (buy of 1 lot) and 200 (sell of 2 lots): the estimate is 200.
  std::vector<Bar> bars = flat_bars(base_s, {1.0, 1.1, 1.25, 1.1, 1.0, 1.05, 0.75});
  bars[1].low = 0.9, bars[1].high = 1.2;
  bars[5].low = 0.9, bars[5].high = 1.1;
  write_m1_csv(common, "X", bars);
  auto r = run(1000, {trade("X", 1, 1, t0, 1.0, t0 + 2 * minute, 1.25, 25),
                      trade("X", -1, 2, t0 + 4 * minute, 1.0, t0 + 6 * minute, 0.75, 100)});
  ASSERT_TRUE(r.ok()) << r.error();
  // The buy: point value 200, residual -25 accrued over its two minutes.
  // At t1: close (1.1 - 1) * 200 - 12.5 = 7.5; low (0.9 - 1) * 200 - 12.5 = -32.5.
  // The sell: point value -400; at t5 close -20, high -40.
  expect_points(r.value(), {{double(t0), 1000, 1000},
                            {double(t0 + minute), 1007.5, 967.5},
                            {double(t0 + 2 * minute), 1025, 1025},
                            {double(t0 + 4 * minute), 1025, 1025},
                            {double(t0 + 5 * minute), 1005, 985},
                            {double(t0 + 6 * minute), 1125, 1125}});
  EXPECT_EQ(r.value().bars, 7u);
  EXPECT_EQ(r.value().max_eq_dd, 40);
  EXPECT_EQ(r.value().max_eq_dd_pct, 3.97);  // 40 / 1007.5
  EXPECT_EQ(r.value().min_equity, 967.5);
  EXPECT_EQ(r.value().bars_covered, 4);
  EXPECT_EQ(r.value().bars_expected, 4);
  EXPECT_EQ(r.value().quality_pct, 100);
}

TEST(ReconstructEquity, TradeBetweenTwoBarTimes) {
  CommonFolder common;
  write_m1_csv(common, "X", {{base_s, 1, 1, 1, 1}, {base_s + 600, 1, 1, 1, 1}});
  auto r = run(100, {trade("X", 1, 1, t0 + 2 * minute, 1.0, t0 + 5 * minute, 1.1, 10)});
  ASSERT_TRUE(r.ok()) << r.error();
  expect_points(r.value(), {{double(t0), 100, 100}, {double(t0 + 10 * minute), 110, 110}});
  EXPECT_EQ(r.value().bars, 2u);
  EXPECT_EQ(r.value().bars_covered, 0);
  EXPECT_EQ(r.value().bars_expected, 3);
  EXPECT_EQ(r.value().quality_pct, 0);
}

TEST(ReconstructEquity, QualityCountsEachSymbolOverTheMinutesOfItsOwnTrades) {
  CommonFolder common;
  // X has every minute of the hour, Y only its first half.
  std::vector<double> closes(60, 1.0);
  write_m1_csv(common, "X", flat_bars(base_s, closes));
  write_m1_csv(common, "Y", flat_bars(base_s, std::vector<double>(30, 1.0)));
  struct Case {
    const char* name;
    std::vector<TradeIn> trades;
    double quality;
    int64_t covered, expected;
  } cases[] = {
      {"one symbol, all its minutes", {trade("X", 1, 1, t0, 1, t0 + 60 * minute, 1, 0)}, 100, 60, 60},
      {"the second symbol half missing",
       {trade("X", 1, 1, t0, 1, t0 + 60 * minute, 1, 0), trade("Y", 1, 1, t0, 1, t0 + 60 * minute, 1, 0)},
       75,
       90,
       120},
      {"a symbol counts only while its own trades are open",
       {trade("X", 1, 1, t0, 1, t0 + 60 * minute, 1, 0), trade("Y", 1, 1, t0, 1, t0 + 10 * minute, 1, 0)},
       100,
       70,
       70},
      {"minutes of one symbol's overlapping trades count once",
       {trade("Y", 1, 1, t0, 1, t0 + 40 * minute, 1, 0),
        trade("Y", -1, 1, t0 + 20 * minute, 1, t0 + 60 * minute, 1, 0)},
       50,
       30,
       60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(1000, c.trades);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().quality_pct, c.quality);
    EXPECT_EQ(r.value().bars_covered, c.covered);
    EXPECT_EQ(r.value().bars_expected, c.expected);
  }
}

TEST(ReconstructEquity, TradeClosingAfterTheLastBarIsCarriedToItsClose) {
  CommonFolder common;
  write_m1_csv(common, "X", flat_bars(base_s, {1.0, 1.1}));
  auto r = run(100, {trade("X", 1, 1, t0, 1.0, t0 + 5 * minute, 1.5, 50)});
  ASSERT_TRUE(r.ok()) << r.error();
  // Point value 100, no residual; the close after the history stands at its own time.
  expect_points(
      r.value(),
      {{double(t0), 100, 100}, {double(t0 + minute), 110, 110}, {double(t0 + 5 * minute), 150, 150}});
  EXPECT_EQ(r.value().bars, 2u);
  EXPECT_EQ(r.value().bars_covered, 2);
  EXPECT_EQ(r.value().bars_expected, 5);
  EXPECT_EQ(r.value().quality_pct, 40);
}

TEST(ReconstructEquity, NoFinalPointWhenTheOpenTradesSumToZero) {
  CommonFolder common;
  write_m1_csv(common, "X", flat_bars(base_s, {1.0, 1.1}));
  auto r = run(100, {trade("X", 1, 1, t0, 1.0, t0 + 5 * minute, 1.5, 50),
                     trade("X", -1, 1, t0, 1.0, t0 + 5 * minute, 1.5, -50)});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().points.size(), 2u);
}

TEST(ReconstructEquity, SymbolWithAnEmptyFileIsValuedAtItsOpenPricePlusResidual) {
  CommonFolder common;
  write_m1_csv(common, "X", flat_bars(base_s, {1, 1, 1}));
  write_m1_csv(common, "Y", {}, std::pair<int64_t, int64_t>{base_s, base_s + 120});
  auto r = run(
      100, {trade("Y", 1, 1, t0, 5, t0 + 2 * minute, 5, 6), trade("X", 1, 1, t0, 1, t0 + 2 * minute, 1, 0)});
  ASSERT_TRUE(r.ok()) << r.error();
  expect_points(
      r.value(),
      {{double(t0), 100, 100}, {double(t0 + minute), 103, 103}, {double(t0 + 2 * minute), 106, 106}});
}

TEST(ReconstructEquity, BarsLongBeforeTheFirstOpenAreWalked) {
  CommonFolder common;
  write_m1_csv(common, "X", flat_bars(base_s, {1, 1, 1, 1, 1.2}));
  auto r = run(50, {trade("X", 1, 1, t0 + 3 * minute, 1.0, t0 + 4 * minute, 1.2, 20)});
  ASSERT_TRUE(r.ok()) << r.error();
  expect_points(r.value(),
                {{double(t0), 50, 50}, {double(t0 + 3 * minute), 50, 50}, {double(t0 + 4 * minute), 70, 70}});
  EXPECT_EQ(r.value().bars, 5u);
}

TEST(ReconstructEquity, ErrorsInTheirOrder) {
  recon_cancel.store(true);
  {
    CommonFolder common(false);
    auto r = run(100, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no trades");
    EXPECT_TRUE(recon_cancel.load());  // left untouched
    r = run(100, {trade("X", 1, 1, t0, 1, t0 + minute, 1, 0)});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Common\\Files not found");
    EXPECT_FALSE(recon_cancel.load());
  }
  CommonFolder common;
  write_m1_csv(common, "B", {});
  auto r = run(100, {trade("B", 1, 1, t0, 1, t0 + minute, 1, 0), trade("C", 1, 1, t0, 1, t0 + minute, 1, 0),
                     trade("D", 1, 1, t0, 1, t0 + minute, 1, 0)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "CSV not found (" + (common.lrv() / "lrv_m1_C.csv").string() +
                           "): No such file or directory (os error 2)");
  r = run(100, {trade("B", 1, 1, t0, 1, t0 + minute, 1, 0)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no overlapping bars between history and trades");
  r = run(100, {trade("../B", 1, 1, t0, 1, t0 + minute, 1, 0)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid symbol: contains \"/\"");
}

TEST(ReconstructEquity, AFifoOrALineWithoutEndFailsAtOnce) {
  CommonFolder common;
  std::filesystem::create_directories(common.lrv());
  ASSERT_EQ(::mkfifo((common.lrv() / "lrv_m1_F.csv").c_str(), 0600), 0);
  auto r = run(100, {trade("F", 1, 1, t0, 1, t0 + minute, 1, 0)});
  EXPECT_EQ(r.error(),
            "CSV not found (" + (common.lrv() / "lrv_m1_F.csv").string() + "): not a regular file");
  // Bars, then a line that never ends.
  std::string text = "meta;L;0;1\n" + std::to_string(base_s) + ";1;1;1;1\n" + std::string(3 << 20, '1');
  testing::write_text(common.lrv() / "lrv_m1_L.csv", text);
  r = run(100, {trade("L", 1, 1, t0, 1, t0 + minute, 1, 0)});
  EXPECT_EQ(r.error(), "CSV line too long (" + (common.lrv() / "lrv_m1_L.csv").string() + ")");
}

TEST(ReconstructEquity, ACancelBeforeTheStartIsClearedAndStopsNothing) {
  CommonFolder common;
  write_m1_csv(common, "X", flat_bars(base_s, {1, 1}));
  recon_cancel.store(true);
  auto r = run(100, {trade("X", 1, 1, t0, 1, t0 + minute, 1, 0)});
  EXPECT_TRUE(r.ok());
  EXPECT_FALSE(recon_cancel.load());
}

TEST(ReconstructEquity, TheWalkStopsWhenItFindsTheFlagSet) {
  CommonFolder common;
  write_m1_csv(common, "X", flat_bars(base_s, {1, 1}));
  std::vector<TradeIn> trades = {trade("X", 1, 1, t0, 1, t0 + minute, 1, 0)};
  PreparedTrades prepared = prepare_trades(trades);
  std::vector<M1CsvReader> readers(1);
  std::string error;
  ASSERT_TRUE(read_m1_csv(*m1_csv_path("X"), readers[0], error));
  std::atomic<bool> cancel{true};
  auto r = walk_m1_equity(100, prepared, readers, cancel);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cancelled");
}

TEST(ReconstructEquity, AnswerKeysInTheirOrder) {
  EquityResult r;
  r.points = {{1'699'999'980'000.0, 100.5, 99}};
  r.bars = 3;
  r.max_eq_dd = 1.5;
  r.max_eq_dd_pct = std::numeric_limits<double>::infinity();
  r.min_equity = 99;
  r.quality_pct = 100;
  r.bars_covered = 2;
  r.bars_expected = 4;
  r.bars_unconfirmed = 60;
  EXPECT_EQ(answer_text(to_answer(r)),
            "{\"points\":[[1699999980000.0,100.5,99.0]],\"bars\":3,\"max_eq_dd\":1.5,\"max_eq_dd_pct\":null,"
            "\"min_equity\":99.0,\"quality_pct\":100.0,\"bars_covered\":2,\"bars_expected\":4,"
            "\"bars_unconfirmed\":60}");
}

}  // namespace
}  // namespace lrv::history
