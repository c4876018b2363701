#include "history/step_buckets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace lrv::history {
namespace {

TEST(StepBuckets, GiveTheBucketsOfTheCountKnownAtTheEnd) {
  struct Case {
    uint64_t points;
    uint64_t bound;
    bool kept;
  } cases[] = {
      {0, 0, true},
      {1, 0, true},
      {5'999, 6'000, true},
      {6'000, 6'000, true},
      {12'001, 12'001, true},
      {50'000, 60'000, true},
      {40'000, 100'000, false},
      {200'000, 230'000, true},
      {199'999, 230'000, true},
      {100'000, 500'000, false},
  };
  std::mt19937_64 rng(35);
  std::normal_distribution<double> move(0, 3);
  std::uniform_int_distribution<int> odd(0, 999);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, bound " + std::to_string(c.bound));
    std::vector<EquityPoint> points;
    StepBuckets buckets(c.bound);
    double equity = 10'000;
    for (uint64_t i = 0; i < c.points; ++i) {
      equity += move(rng);
      // Now and then a value that is not a number, which the lows pass over.
      const double e = odd(rng) == 0 ? std::numeric_limits<double>::quiet_NaN() : equity;
      const int64_t t = static_cast<int64_t>(i) * 7;
      points.push_back({t, e, e});
      buckets.add(t, e);
    }
    auto got = buckets.finish();
    ASSERT_EQ(got.has_value(), c.kept);
    if (!got) continue;
    const auto want = downsample_equity(points);
    ASSERT_EQ(got->size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      for (int k = 0; k < 3; ++k) {
        if (std::isnan(want[i][k]))
          EXPECT_TRUE(std::isnan((*got)[i][k]));
        else
          EXPECT_EQ((*got)[i][k], want[i][k]);
      }
    }
  }
}

}  // namespace
}  // namespace lrv::history
