#include "history/equity_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "history/curve_buckets.h"

namespace lrv::history {
namespace {

TEST(RoundCents, HalvesAwayFromZero) {
  EXPECT_EQ(round_cents(0.125), 0.13);
  EXPECT_EQ(round_cents(-0.125), -0.13);
  EXPECT_EQ(round_cents(2.5), 2.5);
  EXPECT_EQ(round_cents(1.004), 1.0);
  EXPECT_TRUE(std::isnan(round_cents(NAN)));
}

TEST(MinMaxOf, PassOverValuesThatAreNotNumbers) {
  EXPECT_EQ(max_of(NAN, 2), 2);
  EXPECT_EQ(max_of(2, NAN), 2);
  EXPECT_EQ(min_of(NAN, -1), -1);
  EXPECT_EQ(min_of(-1, NAN), -1);
  EXPECT_TRUE(std::isnan(min_of(NAN, NAN)));
  EXPECT_EQ(max_of(1, 3), 3);
  EXPECT_EQ(min_of(1, 3), 1);
}

std::vector<EquityPoint> ramp(size_t n) {
  std::vector<EquityPoint> points;
  for (size_t i = 0; i < n; ++i) {
    double v = static_cast<double>(i);
    points.push_back({static_cast<int64_t>(i) * 1000, v, v - (i % 2 ? 0.5 : 3.0)});
  }
  return points;
}

std::vector<std::array<double, 3>> bucketed(const std::vector<EquityPoint>& points) {
  CurveBuckets buckets;
  for (const EquityPoint& p : points) buckets.add(p.t_ms, p.equity, p.low);
  return buckets.finish();
}

TEST(CurveBuckets, KeepUpTo11999PointsOneToOne) {
  auto out = bucketed(ramp(11'999));
  ASSERT_EQ(out.size(), 11'999u);
  EXPECT_EQ(out[5][0], 5000);
  EXPECT_EQ(out[5][2], 4.5);
}

TEST(CurveBuckets, BucketsOfTwoFrom12000Points) {
  auto out = bucketed(ramp(12'000));
  ASSERT_EQ(out.size(), 6'000u);
  // Each pair gives the later time and equity and the lower of the two lows.
  EXPECT_EQ(out[0][0], 1000);
  EXPECT_EQ(out[0][1], 1);
  EXPECT_EQ(out[0][2], -3);
  EXPECT_EQ(out[5'999][0], 11'999'000);
  EXPECT_EQ(out[5'999][2], 11'998 - 3.0);
}

TEST(CurveBuckets, AShorterLastBucket) {
  auto out = bucketed(ramp(18'001));  // buckets of 2, the last of 1
  ASSERT_EQ(out.size(), 9'001u);
  EXPECT_EQ(out.back()[0], 18'000'000);
  EXPECT_EQ(out.back()[2], 18'000 - 3.0);
}

TEST(Drawdown, PeakFallPercentAndLowestLow) {
  Drawdown dd;
  struct Step {
    double equity, low;
  } steps[] = {{100, 100}, {120, 110}, {90, 80}, {130, 130}, {125, 100}, {NAN, NAN}};
  for (auto s : steps) dd.add(s.equity, s.low);
  EXPECT_EQ(dd.max_dd, 40);  // 120 down to 80
  EXPECT_NEAR(dd.max_dd_pct, 100.0 / 3, 1e-12);
  EXPECT_EQ(dd.min_low, 80);
}

TEST(Drawdown, NoPercentWhileThePeakIsNotAboveZero) {
  Drawdown dd;
  dd.add(0, -10);
  dd.add(-5, -20);
  EXPECT_EQ(dd.max_dd, 20);
  EXPECT_EQ(dd.max_dd_pct, 0);
  EXPECT_EQ(dd.min_low, -20);
}

TEST(Drawdown, PercentAsIfDividedAtEveryPoint) {
  // Walks that rise and fall, go below zero, repeat values and take values that are not numbers; the
  // deepest percentage must be the one a division at every point finds, to the last bit.
  std::mt19937_64 rng(11);
  std::normal_distribution<double> move(0, 40);
  std::uniform_int_distribution<int> kind(0, 49);
  for (int walk = 0; walk < 200; ++walk) {
    Drawdown dd;
    double peak = -1.7976931348623157e308, pct = 0;
    double equity = walk % 3 == 0 ? 50 : 10'000;
    for (int i = 0; i < 2'000; ++i) {
      const int k = kind(rng);
      const double value = k == 0 ? NAN : k == 1 ? equity : (equity += move(rng));
      const double low = k == 2 ? value - std::fabs(move(rng)) : value;
      dd.add(value, low);
      peak = std::fmax(peak, value);
      pct = std::fmax(pct, peak > 0 ? (peak - low) / peak * 100.0 : 0.0);
    }
    EXPECT_EQ(dd.max_dd_pct, pct) << walk;
  }
}

}  // namespace
}  // namespace lrv::history
