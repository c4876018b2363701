#include "history/point_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "history/equity_result.h"

namespace lrv::history {
namespace {

TEST(PointLog, GivesTheBucketsOfTheWholeList) {
  struct Case {
    uint64_t points;
    double start;
    double step;
  } cases[] = {
      {0, 10'000, 3},      {1, 10'000, 3},         {5'999, 10'000, 3},      {12'001, 10'000, 3},
      {50'000, 10'000, 3}, {199'999, 10'000, 300}, {40'000, -5'000, 0.004}, {30'000, 1e13, 1e6},
  };
  std::mt19937_64 rng(35);
  std::uniform_int_distribution<int> odd(0, 999);
  std::uniform_int_distribution<int64_t> gap(0, 90'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points from " + std::to_string(c.start));
    std::normal_distribution<double> move(0, c.step);
    std::vector<EquityPoint> points;
    PointLog log;
    double equity = c.start;
    int64_t t = 1'700'000'000'000;
    for (uint64_t i = 0; i < c.points; ++i) {
      equity += move(rng);
      t += gap(rng);
      // Now and then a value that is not a finite number of cents, which is kept whole.
      const int pick = odd(rng);
      const double e = pick == 0   ? std::numeric_limits<double>::quiet_NaN()
                       : pick == 1 ? std::numeric_limits<double>::infinity()
                       : pick == 2 ? 1e300
                                   : equity;
      points.push_back({t, e, e});
      log.add(t, e);
    }
    EXPECT_EQ(log.size(), c.points);
    const auto got = log.buckets();
    const auto want = downsample_equity(points);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      for (int k = 0; k < 3; ++k) {
        if (std::isnan(want[i][k]))
          EXPECT_TRUE(std::isnan(got[i][k]));
        else
          EXPECT_EQ(got[i][k], want[i][k]);
      }
    }
  }
}

}  // namespace
}  // namespace lrv::history
