// The newest day of a download, as the page asks for it (to the end of yesterday): an hour or a day
// the feed answers without data so soon after it ended is not yet the feed's word. It is never
// missing: both cache paths read it as unconfirmed, the job names it, and a later download settles it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "download_fixture.h"
#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/slots.h"
#include "tests/duka/utc_time.h"

namespace lrv::history {
namespace {

using duka::TradingWeek;
using duka::testing::Reply;
using duka::testing::utc;
using testing::day_path;
using testing::DownloadFixture;
using testing::empty;
using testing::hour_path;
using testing::trade;

// Wednesday 15 January 2025, 00:30 UTC: yesterday's last hour and day are not published yet.
const int64_t now = utc(2025, 1, 15, 0, 30);
const int64_t monday = utc(2025, 1, 13), tuesday = utc(2025, 1, 14);
// The page's range: from Monday to the end of yesterday.
const int64_t first = monday, last = tuesday + 86399;

struct Instrument {
  const char* name;
  std::string symbol;
  TradingWeek week;
  std::set<int> closed_utc_hours;  // closed every day: a daily break or the hours outside a session
  std::set<int64_t> closed_hours;  // further hours without data
};

std::set<int> outside(int open, int close) {
  std::set<int> hours;
  for (int h = 0; h < 24; ++h)
    if (h < open || h >= close) hours.insert(h);
  return hours;
}

const Instrument instruments[] = {
    {"FX", "EURUSD", TradingWeek::market, {}, {}},
    {"gold with its daily break", "XAUUSD", TradingWeek::market, {22}, {}},
    {"index in its day session", "USA500IDXUSD", TradingWeek::market, outside(8, 21), {}},
    {"crypto with a quiet hour yesterday", "BTCUSD", TradingWeek::every_day, {}, {tuesday + 18 * 3600}},
    {"US stock", "AAPLUSUSD", TradingWeek::us_stock, {}, {}},
};

bool hour_closed(const Instrument& i, int64_t hour) {
  return i.closed_utc_hours.count(static_cast<int>((hour / 3600) % 24)) > 0 || i.closed_hours.count(hour) > 0;
}

// The feed as the real one on its clock, with the instrument's closed hours answering empty.
Reply calendar_reply(const Instrument& i, const std::string& path, int64_t feed_now) {
  const Reply real = duka::testing::real_feed_reply(path, feed_now);
  if (real.status != 200) return real;
  for (int64_t h = first; h <= last; h += 3600)
    if (hour_path(i.symbol, h) == path && hour_closed(i, h)) return empty();
  return real;
}

// The hour's ticks as the feed on its clock serves them.
bool hour_has_ticks(const Instrument& i, int64_t hour, int64_t feed_now) {
  const Reply r = calendar_reply(i, hour_path(i.symbol, hour), feed_now);
  return r.status == 200 && !r.body.empty();
}

TEST(LastDay, EmptyAnswersOfTheNewestDayReadUnconfirmedOnBothPathsUntilALaterDownloadSettlesThem) {
  for (const Instrument& i : instruments) {
    SCOPED_TRACE(i.name);
    DownloadFixture f(now);
    std::atomic<int64_t> feed_now{now};
    f.h.setup.feed.now_unix = [&feed_now] { return feed_now.load(); };
    f.feed.fallback(
        [&i, &feed_now](const std::string& path) { return calendar_reply(i, path, feed_now.load()); });
    const bool every_day = i.week == TradingWeek::every_day;

    const auto hours = f.download(i.symbol, first, last, "ticks", i.week);
    ASSERT_EQ(hours.status, "done") << hours.error;
    // Yesterday's hours without ticks (answered empty, or not yet published) are unconfirmed, in
    // the week or not; the day before's are the feed's word.
    std::vector<int64_t> unconfirmed_hours;
    for (int64_t h = first; h <= last; h += 3600)
      if (h >= tuesday && !hour_has_ticks(i, h, now)) unconfirmed_hours.push_back(h);
    EXPECT_EQ(hours.doubted, unconfirmed_hours) << "the job names them";
    for (int64_t h : unconfirmed_hours) {
      const duka::HourSlot s = duka::hour_slot_at(h);
      EXPECT_TRUE(duka::doubted_file(
          duka::tick_file_path(f.cache.path(), i.symbol, s.year, s.month, s.day, s.hour), h + 3600))
          << h;
    }
    const auto days = f.download(i.symbol, first, last, "m1", i.week);
    ASSERT_EQ(days.status, "done") << days.error;
    EXPECT_EQ(days.doubted, std::vector<int64_t>{tuesday}) << "not yet published";

    // Monday 15:00 to the end of yesterday, as a position the page reconstructs.
    const int64_t open = monday + 15 * 3600, close = tuesday + 86340;
    const std::vector<TradeIn> position{trade(i.symbol, 1, 1, open * 1000, 1, close * 1000, 1, 0)};
    int64_t with_ticks = 0, unconfirmed = 0;
    for (int64_t h = open; h < close; h += 3600) {
      with_ticks += hour_has_ticks(i, h, now) ? 1 : 0;
      unconfirmed += std::count(unconfirmed_hours.begin(), unconfirmed_hours.end(), h);
    }
    const EquityResult ticks = f.ticks(position, every_day);
    EXPECT_EQ(ticks.bars_covered, with_ticks);
    EXPECT_EQ(ticks.bars_expected, with_ticks) << "no hour is missing";
    EXPECT_EQ(ticks.bars_unconfirmed, unconfirmed);
    EXPECT_EQ(ticks.quality_pct, 100.0);
    const EquityResult m1 = f.m1(position, first * 1000, last * 1000, every_day);
    EXPECT_EQ(m1.bars_covered, m1.bars_expected) << "no minute is missing";
    EXPECT_GT(m1.bars_unconfirmed, 0) << "yesterday's minutes";
    EXPECT_EQ(m1.quality_pct, 100.0);

    // Two days later the feed has published both days: a later download settles every slot.
    feed_now = now + 2 * 86400;
    const auto later_hours = f.download(i.symbol, first, last, "ticks", i.week);
    EXPECT_EQ(later_hours.status, "done") << later_hours.error;
    EXPECT_TRUE(later_hours.doubted.empty());
    const auto later_days = f.download(i.symbol, first, last, "m1", i.week);
    EXPECT_EQ(later_days.status, "done") << later_days.error;
    EXPECT_TRUE(later_days.doubted.empty());
    int64_t with_ticks_later = 0;
    for (int64_t h = open; h < close; h += 3600) with_ticks_later += hour_has_ticks(i, h, feed_now) ? 1 : 0;
    const EquityResult settled = f.ticks(position, every_day);
    EXPECT_EQ(settled.bars_covered, with_ticks_later);
    EXPECT_EQ(settled.bars_expected, with_ticks_later);
    EXPECT_EQ(settled.bars_unconfirmed, 0);
    EXPECT_EQ(settled.quality_pct, 100.0);
    const EquityResult settled_m1 = f.m1(position, first * 1000, last * 1000, every_day);
    EXPECT_EQ(settled_m1.bars_covered, settled_m1.bars_expected);
    EXPECT_GT(settled_m1.bars_covered, m1.bars_covered) << "yesterday's bars";
    EXPECT_EQ(settled_m1.bars_unconfirmed, 0);
    EXPECT_EQ(settled_m1.quality_pct, 100.0);
  }
}

}  // namespace
}  // namespace lrv::history
