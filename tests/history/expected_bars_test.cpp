#include "history/expected_bars.h"

#include <gtest/gtest.h>

#include <random>

#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::utc_ms;

constexpr int64_t hour = 3'600'000;

// The day-by-day count, for comparison.
int64_t count_day_by_day(std::vector<TradeSpan> spans) {
  std::sort(spans.begin(), spans.end(), [](auto& a, auto& b) {
    return a.open_ms != b.open_ms ? a.open_ms < b.open_ms : a.close_ms < b.close_ms;
  });
  std::vector<TradeSpan> merged;
  for (auto s : spans) {
    if (!merged.empty() && s.open_ms <= merged.back().close_ms) {
      merged.back().close_ms = std::max(merged.back().close_ms, s.close_ms);
    } else {
      merged.push_back(s);
    }
  }
  auto fdiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  int64_t total = 0;
  for (auto m : merged) {
    if (m.open_ms >= m.close_ms) continue;
    for (int64_t d = fdiv(m.open_ms, 86'400'000); d <= fdiv(m.close_ms - 1, 86'400'000); ++d) {
      int64_t lo = std::max(m.open_ms, d * 86'400'000), hi = std::min((d + 1) * 86'400'000, m.close_ms);
      int64_t r = ((d % 7) + 7) % 7;
      if (hi > lo && r != 2 && r != 3) total += (hi - lo) / 60'000;
    }
  }
  return total;
}

TEST(ExpectedBars, HandComputedCases) {
  const int64_t wed = utc_ms(2024, 1, 10);  // a Wednesday
  struct Case {
    const char* name;
    std::vector<TradeSpan> spans;
    int64_t expected;
  } cases[] = {
      {"Friday 23:00 to Monday 01:00", {{utc_ms(2024, 1, 12, 23), utc_ms(2024, 1, 15, 1)}}, 120},
      {"overlapping",
       {{wed + 10 * hour, wed + 11 * hour}, {wed + 10 * hour + hour / 2, wed + 12 * hour}},
       120},
      {"touching", {{wed + 10 * hour, wed + 11 * hour}, {wed + 11 * hour, wed + 12 * hour}}, 120},
      {"inside another", {{wed + 10 * hour, wed + 14 * hour}, {wed + 11 * hour, wed + 12 * hour}}, 240},
      {"close not after open", {{wed + 10 * hour, wed + 10 * hour}, {wed + 12 * hour, wed + 11 * hour}}, 0},
      {"partial minutes", {{wed + 30'000, wed + 150'000}}, 2},
      {"only a weekend", {{utc_ms(2024, 1, 13, 1), utc_ms(2024, 1, 14, 23)}}, 0},
      {"partial minutes at both day ends",
       {{utc_ms(2024, 1, 10, 23, 59, 30), utc_ms(2024, 1, 11, 0, 1, 30)}},
       1},
      {"two whole weeks", {{utc_ms(2024, 1, 8), utc_ms(2024, 1, 22)}}, 10 * 1440},
      {"unsorted input", {{wed + 20 * hour, wed + 21 * hour}, {wed, wed + hour}}, 120},
      {"before 1970", {{utc_ms(1969, 12, 29), utc_ms(1969, 12, 30)}}, 1440},
      {"none", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expected_bar_count(c.spans), c.expected);
    EXPECT_EQ(count_day_by_day(c.spans), c.expected);
  }
}

TEST(ExpectedBars, MatchesTheDayByDayCountOnRandomSpans) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> start(utc_ms(2019, 1, 1), utc_ms(2020, 1, 1));
  std::uniform_int_distribution<int64_t> length(-hour, 40 * 86'400'000LL);
  for (int round = 0; round < 200; ++round) {
    std::vector<TradeSpan> spans;
    for (int i = 0; i < 6; ++i) {
      int64_t s = start(rng);
      spans.push_back({s, s + length(rng)});
    }
    ASSERT_EQ(expected_bar_count(spans), count_day_by_day(spans));
  }
}

TEST(ExpectedBars, LongSpansAreCountedArithmetically) {
  // 400 years are 146,097 days, exactly 20,871 weeks.
  const int64_t from = utc_ms(2000, 1, 3);  // a Monday
  const int64_t to = from + 146'097LL * 86'400'000;
  EXPECT_EQ(expected_bar_count({{from, to}}), 20'871LL * 5 * 1440);
}

}  // namespace
}  // namespace lrv::history
