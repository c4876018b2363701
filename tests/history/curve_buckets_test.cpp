/*
 * Feeds one generated curve to the buckets point by point and to a plain reference that has the
 * whole list, then requires equal times, equities and lows. The lengths sit around 12,000 and
 * 24,000, where the bucket size doubles.
 */
#include "history/curve_buckets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lrv::history {
namespace {

// Buckets of the smallest power of two points that leaves fewer than 12,000, counted from the whole list.
std::vector<std::array<double, 3>> whole_list_buckets(const std::vector<EquityPoint>& points) {
  // 23,999 points give size 2 and 12,000 buckets, the last holding one point; 24,000 give size 4
  // and 6,000 buckets. Hence both bounds in the test are inclusive.
  size_t size = 1;
  while (points.size() >= 12'000 * size) size *= 2;
  std::vector<std::array<double, 3>> out;
  for (size_t first = 0; first < points.size(); first += size) {
    const size_t last = std::min(first + size, points.size()) - 1;
    double low = points[first].low;
    // fmin passes over NaN, so a bucket's low is NaN only if all its points lack one.
    for (size_t i = first; i <= last; ++i) low = std::fmin(low, points[i].low);
    out.push_back(
        {static_cast<double>(points[last].t_ms), round_cents(points[last].equity), round_cents(low)});
  }
  return out;
}

TEST(CurveBuckets, OneToOneBelow12000PointsThenBetween6000And12000Buckets) {
  for (size_t n : {1u, 11'999u, 12'000u, 12'001u, 23'999u, 24'000u, 50'001u, 200'000u}) {
    SCOPED_TRACE(n);
    std::vector<EquityPoint> points;
    CurveBuckets buckets;
    for (size_t i = 0; i < n; ++i) {
      const double equity = 1000 + static_cast<double>(i % 97) * 0.013;
      const double low = i % 11 == 0 ? std::nan("") : equity - static_cast<double>(i % 13);
      points.push_back({static_cast<int64_t>(i) * 7, equity, low});
      buckets.add(points.back().t_ms, equity, low);
    }
    EXPECT_EQ(buckets.points(), n);
    const auto out = buckets.finish();
    const auto want = whole_list_buckets(points);
    ASSERT_EQ(out.size(), want.size());
    // NaN never equals itself, so two NaN lows count as a match.
    for (size_t i = 0; i < out.size(); ++i)
      for (size_t k = 0; k < 3; ++k)
        ASSERT_TRUE(out[i][k] == want[i][k] || (std::isnan(out[i][k]) && std::isnan(want[i][k]))) << i;
    if (n < 12'000) {
      EXPECT_EQ(out.size(), n);
    } else {
      EXPECT_GE(out.size(), 6'000u);
      EXPECT_LE(out.size(), 12'000u);
    }
  }
}

}  // namespace
}  // namespace lrv::history
