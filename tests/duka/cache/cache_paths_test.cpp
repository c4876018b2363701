#include "duka/cache/cache_paths.h"

#include <gtest/gtest.h>

#include "duka/feed/feed_address.h"
#include "duka/symbol_check.h"

using namespace lrv::duka;

TEST(CachePaths, MonthsCountFromZero) {
  EXPECT_EQ(tick_file_path("/c", "EURUSD", 2024, 1, 29, 13), "/c/EURUSD/2024/01/29/13.fxtick");
  EXPECT_EQ(tick_file_path("/c/", "EURUSD", 2024, 0, 1, 0), "/c/EURUSD/2024/00/01/00.fxtick");
  EXPECT_EQ(m1_day_file_path("/c", "EURUSD", 2024, 1, 29), "/c/EURUSD/2024/01/29_min1.lrv1");
  EXPECT_EQ(m1_day_file_path("/c", "usdjpy", 2023, 11, 5), "/c/usdjpy/2023/11/05_min1.lrv1");
}

TEST(FeedAddress, TickAndCandleFiles) {
  const std::string base = "https://feed.example/datafeed";
  EXPECT_EQ(tick_file_url(base, "EURUSD", HourSlot{2024, 1, 29, 13}),
            "https://feed.example/datafeed/EURUSD/2024/01/29/13h_ticks.bi5");
  EXPECT_EQ(candle_file_url(base, "EURUSD", DaySlot{2024, 1, 29}),
            "https://feed.example/datafeed/EURUSD/2024/01/29/BID_candles_min_1.bi5");
  // A byte that would change the address's meaning is percent-encoded.
  EXPECT_EQ(tick_file_url(base, "A?B#C D", HourSlot{2024, 0, 1, 0}),
            "https://feed.example/datafeed/A%3FB%23C%20D/2024/00/01/00h_ticks.bi5");
}

TEST(FeedAddress, OnlyHttpsOrLoopbackHttp) {
  struct Case {
    const char* base;
    bool ok;
  };
  const Case cases[] = {
      {"https://datafeed.dukascopy.com/datafeed", true},
      {"http://127.0.0.1:8080/datafeed", true},
      {"http://localhost:1/datafeed", true},
      {"http://[::1]:9/datafeed", true},
      {"http://example.com/datafeed", false},
      {"http://127.0.0.1.evil.test/datafeed", false},
      {"http://localhost.evil.test/datafeed", false},
      {"ftp://127.0.0.1/datafeed", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!check_feed_base_url(c.base).has_value(), c.ok) << c.base;
}

TEST(SymbolCheck, RefusesAnythingThatCouldChangeAPath) {
  struct Case {
    std::string symbol;
    bool ok;
  };
  const Case cases[] = {
      {"EURUSD", true},     {"usa500idxusd", true}, {"BRENT.CMD-USD", true}, {"A B", true},
      {"", false},          {".", false},           {"..", false},           {"../x", false},
      {"a/b", false},       {"a\\b", false},        {"C:", false},           {std::string("a\0b", 3), false},
      {"tab\there", false}, {"nl\n", false},        {"del\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!check_feed_symbol(c.symbol).has_value(), c.ok) << c.symbol;
  EXPECT_EQ(*check_feed_symbol("a/b"), "invalid symbol: contains \"/\"");
  EXPECT_EQ(*check_feed_symbol(""), "invalid symbol: empty");
}
