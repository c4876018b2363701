/*
 * Runs a download against the loopback feed to its end, then rebuilds equity from the cache it
 * filled, by ticks or by M1 bars. Download bounds are in seconds, the bounds of the M1 rebuild in
 * milliseconds.
 */
#include "download_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "duka/calendar/slots.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"

namespace lrv::history::testing {

duka::testing::Reply empty() { return duka::testing::body_reply({}); }

std::string hour_path(const std::string& symbol, int64_t hour) {
  // Months count from zero here: 13:00 on 30 December 2024 gives /2024/11/30/13h_ticks.bi5 after
  // the symbol.
  const duka::HourSlot s = duka::hour_slot_at(hour);
  char name[64];
  std::snprintf(name, sizeof name, "/%04d/%02d/%02d/%02dh_ticks.bi5", s.year, s.month, s.day, s.hour);
  return "/" + symbol + name;
}

std::string day_path(const std::string& symbol, int64_t day) {
  const duka::HourSlot s = duka::hour_slot_at(day);
  char name[64];
  std::snprintf(name, sizeof name, "/%04d/%02d/%02d/BID_candles_min_1.bi5", s.year, s.month, s.day);
  return "/" + symbol + name;
}

DownloadFixture::DownloadFixture(int64_t now) {
  // Captured by value, since the clock is called after the constructor has returned.
  h.setup.feed.now_unix = [now] { return now; };
}

duka::JobStatus DownloadFixture::download(const std::string& symbol, int64_t first, int64_t last,
                                          const std::string& kind, duka::TradingWeek week, uint32_t threads) {
  auto request = h.request(symbol, first, last, cache.path().string(), kind, threads);
  request.week = week;
  const auto s = h.wait_finished(h.enqueue(request));
  // The status is taken first; waiting for idle as well lets the caller read the cache or queue
  // another job at once.
  h.wait_idle();
  return s;
}

EquityResult DownloadFixture::ticks(const std::vector<TradeIn>& trades, bool every_day) const {
  // Only the first trade's symbol is marked as trading every day, so trades must not be empty.
  const auto days = every_day ? std::optional<std::vector<std::string>>({trades[0].symbol}) : std::nullopt;
  auto r = duka_reconstruct_ticks(1000, cache.path(), trades, days);
  // EXPECT does not stop the test, so a failed rebuild is recorded and yields a default result.
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.value() : EquityResult{};
}

EquityResult DownloadFixture::m1(const std::vector<TradeIn>& trades, int64_t first_ms, int64_t last_ms,
                                 bool every_day) const {
  // Must come before the rebuild, which works on the prepared cache; the range covers the first
  // trade's symbol alone.
  auto prepared = duka_prepare_m1_cache(cache.path(), {{trades[0].symbol, first_ms, last_ms}});
  EXPECT_TRUE(prepared.ok()) << prepared.error();
  const auto days = every_day ? std::optional<std::vector<std::string>>({trades[0].symbol}) : std::nullopt;
  auto r = reconstruct_equity(1000, trades, cache.path().string(), days);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.value() : EquityResult{};
}

}  // namespace lrv::history::testing
