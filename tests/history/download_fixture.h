#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/equity_result.h"
#include "history_fixtures.h"
#include "lib/arg_records.h"
#include "tests/duka/feed_server.h"
#include "tests/duka/scheduler_harness.h"
#include "tests/support/scoped_env.h"

namespace lrv::history::testing {

// An empty answer of the feed: status 200 and no body.
duka::testing::Reply empty();

// The feed addresses of an hour's ticks and of a day's candles, below the feed's path.
std::string hour_path(const std::string& symbol, int64_t hour);
std::string day_path(const std::string& symbol, int64_t day);

// A loopback feed, a cache and a scheduler on a fixed clock, with both reconstructions over the cache.
struct DownloadFixture {
  explicit DownloadFixture(int64_t now);

  duka::JobStatus download(const std::string& symbol, int64_t first, int64_t last, const std::string& kind,
                           duka::TradingWeek week, uint32_t threads = 4);
  EquityResult ticks(const std::vector<TradeIn>& trades, bool every_day = false) const;
  EquityResult m1(const std::vector<TradeIn>& trades, int64_t first_ms, int64_t last_ms,
                  bool every_day = false) const;

  duka::testing::FeedServer feed;
  TempFolder cache;
  TempFolder config;
  lrv::testing::ScopedEnv config_env{"XDG_CONFIG_HOME", config.path().string()};
  duka::testing::SchedulerHarness h{feed.base_url()};
};

}  // namespace lrv::history::testing
