// A slot the download doubts (the feed answered it empty inside the week through every retry) is
// asked once more before its job ends, and that answer settles it. Only a slot whose one more ask
// never came stays doubted: both cache paths count it as unconfirmed, neither missing nor without
// trading. A folder or a link at a cache file's name is the user's: the download says it cannot
// write that hour or day and leaves it, and both cache paths count it as missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "download_fixture.h"
#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/slots.h"
#include "tests/duka/utc_time.h"

namespace lrv::history {
namespace {

using duka::testing::FeedServer;
using duka::testing::RealFeed;
using duka::testing::Reply;
using duka::testing::utc;
using testing::day_path;
using testing::DownloadFixture;
using testing::empty;
using testing::hour_path;
using testing::TempFolder;
using testing::trade;
namespace fs = std::filesystem;

const int64_t now = utc(2025, 1, 10, 12);
const int64_t from = utc(2024, 12, 30, 12), to = utc(2025, 1, 2, 12);
const std::string doubted_hour = "/EURUSD/2024/11/30/13h_ticks.bi5";
const std::string doubted_day = "/EURUSD/2024/11/31/BID_candles_min_1.bi5";

TEST(DoubtedSlots, ATradingHourWithDataOnlyOnItsOneMoreAskEndsCachedAfterOneDownload) {
  DownloadFixture f(now);
  f.feed.behave_as_real_feed(RealFeed(now));
  // Empty four times (the first answer and every retry), then the data.
  for (const std::string& path : {doubted_hour, doubted_day})
    f.feed.script(path, {empty(), empty(), empty(), empty(), duka::testing::real_feed_reply(path, now)});
  for (const char* kind : {"ticks", "m1"}) {
    const auto s = f.download("EURUSD", from, to, kind, duka::TradingWeek::market);
    EXPECT_EQ(s.status, "done") << kind << ": " << s.error;
    EXPECT_TRUE(s.doubted.empty()) << kind;
    EXPECT_EQ(s.done_hours, s.total_hours) << kind;
  }
  EXPECT_EQ(f.feed.count(doubted_hour), 5u);
  EXPECT_EQ(f.feed.count(doubted_day), 5u);
  const std::vector<TradeIn> position{trade("EURUSD", 1, 1, from * 1000, 1.08, to * 1000, 1.08, 0)};
  const EquityResult ticks = f.ticks(position);
  EXPECT_EQ(ticks.quality_pct, 100.0);
  EXPECT_EQ(ticks.bars_unconfirmed, 0);
  EXPECT_EQ(ticks.bars_covered, ticks.bars_expected);
  const auto file = duka::tick_file_path(f.cache.path(), "EURUSD", 2024, 11, 30, 13);
  const auto cached = duka::read_tick_file(file);
  ASSERT_TRUE(cached) << cached.error;
  EXPECT_EQ(cached.value->size(), 3u) << "the hour's data is cached";
  const EquityResult m1 = f.m1(position, from * 1000, to * 1000);
  EXPECT_EQ(m1.quality_pct, 100.0);
  EXPECT_EQ(m1.bars_unconfirmed, 0);
}

TEST(DoubtedSlots, ASlotWhoseOneMoreAskNeverAnsweredReadsUnconfirmedOnBothPaths) {
  // The job refused by the feed after the doubt, before the one more ask; or that ask failing.
  const std::string refused_hour = "/EURUSD/2024/11/30/16h_ticks.bi5";
  const std::string refused_day = "/EURUSD/2025/00/01/BID_candles_min_1.bi5";
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused first" : "the ask failed");
    DownloadFixture f(now);
    f.feed.behave_as_real_feed(RealFeed(now));
    const Reply last = refused ? empty() : duka::testing::status_reply(500);
    for (const std::string& path : {doubted_hour, doubted_day})
      f.feed.script(path, {empty(), empty(), empty(), empty(), last});
    if (refused)
      for (const std::string& path : {refused_hour, refused_day})
        f.feed.script(path, {duka::testing::captcha_reply()});

    const auto hours = f.download("EURUSD", from, to, "ticks", duka::TradingWeek::market, 1);
    EXPECT_EQ(hours.status, "error");
    EXPECT_EQ(hours.doubted, std::vector<int64_t>{utc(2024, 12, 30, 13)}) << "the queue row names it";
    EXPECT_EQ(f.feed.count(doubted_hour), refused ? 4u : 5u);
    EXPECT_TRUE(duka::doubted_file(duka::tick_file_path(f.cache.path(), "EURUSD", 2024, 11, 30, 13),
                                   utc(2024, 12, 30, 14)));
    // 12:00 to 15:00: hours 12 and 14 have ticks, 13 is unconfirmed.
    const EquityResult ticks =
        f.ticks({trade("EURUSD", 1, 1, from * 1000, 1.08, utc(2024, 12, 30, 15) * 1000, 1.08, 0)});
    EXPECT_EQ(ticks.bars_covered, 2);
    EXPECT_EQ(ticks.bars_expected, 2);
    EXPECT_EQ(ticks.bars_unconfirmed, 1);
    EXPECT_EQ(ticks.quality_pct, 100.0);

    const auto days = f.download("EURUSD", utc(2024, 12, 29), to, "m1", duka::TradingWeek::market, 1);
    EXPECT_EQ(days.status, "error");
    EXPECT_EQ(days.doubted, std::vector<int64_t>{utc(2024, 12, 31)});
    // From Sunday 23:00 to 31 December 20:00: Monday's two bars are had, the other minutes of the
    // days answered had no trading, and the 1,200 minutes of the doubted day are unconfirmed.
    const int64_t open_ms = utc(2024, 12, 29, 23) * 1000, close_ms = utc(2024, 12, 31, 20) * 1000;
    const EquityResult m1 =
        f.m1({trade("EURUSD", 1, 1, open_ms, 1.08, close_ms, 1.08, 0)}, open_ms, close_ms);
    EXPECT_EQ(m1.bars_unconfirmed, 1200);
    EXPECT_EQ(m1.bars_covered, 2);
    EXPECT_EQ(m1.bars_expected, 2);
    EXPECT_EQ(m1.quality_pct, 100.0);
  }
}

// A trading slot the feed answers empty until the re-ask's pause after its last empty answer has
// passed, then with its data; whether the download ran straight through, or was stopped once the
// slot stood doubted and resumed at once, or followed at once by a new download of the range. The deciding
// ask comes no sooner than that pause after the answers that raised the doubt, on the run's clock, and the
// slot ends cached with its data.
TEST(DoubtedSlots, TheOneMoreAskComesAPauseAfterTheDoubtAlsoWhenTheJobIsResumed) {
  struct Case {
    const char* name;
    std::string symbol;
    duka::TradingWeek week;
    int64_t hour;  // a trading hour, and the day holding it
  };
  const Case cases[] = {
      {"FX", "EURUSD", duka::TradingWeek::market, utc(2025, 1, 7, 15)},
      {"gold outside its daily break", "XAUUSD", duka::TradingWeek::market, utc(2025, 1, 7, 15)},
      {"index in its session", "USA500IDXUSD", duka::TradingWeek::market, utc(2025, 1, 8, 14)},
      {"crypto on a Saturday", "BTCUSD", duka::TradingWeek::every_day, utc(2025, 1, 4, 12)},
      {"US stock in its session", "AAPLUSUSD", duka::TradingWeek::us_stock, utc(2025, 1, 6, 16)},
  };
  enum class Then { none, resumed, queued_again };
  for (const Case& c : cases)
    for (const char* kind : {"ticks", "m1"})
      for (const Then then : {Then::none, Then::resumed, Then::queued_again}) {
        const bool stopped = then != Then::none;
        SCOPED_TRACE(std::string(c.name) + ", " + kind +
                     (then == Then::none      ? ", straight through"
                      : then == Then::resumed ? ", stopped and resumed"
                                              : ", stopped and downloaded again"));
        const bool m1 = std::string(kind) == "m1";
        const int64_t day = c.hour - c.hour % 86400;
        const int64_t first = m1 ? day : c.hour, last = m1 ? day + 86399 : c.hour + 3599;
        const std::string path = m1 ? day_path(c.symbol, day) : hour_path(c.symbol, c.hour);
        DownloadFixture f(now);
        std::mutex lock;
        std::vector<int64_t> asked_at;  // on the run's clock, in ms
        f.feed.fallback([&](const std::string& asked) {
          if (asked != path) return duka::testing::real_feed_reply(asked, now);
          std::lock_guard hold(lock);
          asked_at.push_back(f.h.paused_ms.load());
          const bool ready = asked_at.size() > 4 && asked_at.back() >= asked_at[3] + 10000;
          return ready ? duka::testing::real_feed_reply(asked, now) : empty();
        });
        const duka::HourSlot at = duka::hour_slot_at(c.hour);
        const auto file =
            m1 ? duka::m1_day_file_path(f.cache.path(), c.symbol, at.year, at.month, at.day)
               : duka::tick_file_path(f.cache.path(), c.symbol, at.year, at.month, at.day, at.hour);
        // Stopped while the job waits to ask its doubted slot once more.
        std::atomic<bool> stop{stopped};
        f.h.setup.feed.pause = [&](std::chrono::milliseconds d) {
          if (stop && duka::doubted_file(file, last + 1)) {
            stop = false;
            f.h.queue.cancel_current.store(true);
          }
          f.h.paused_ms += d.count();
        };
        auto s = f.download(c.symbol, first, last, kind, c.week, 1);
        if (stopped) {
          ASSERT_EQ(s.status, "stopped");
          EXPECT_EQ(s.doubted, std::vector<int64_t>{m1 ? day : c.hour});
        }
        if (then == Then::resumed) {
          ASSERT_TRUE(f.h.resume(s.id, f.cache.path().string()));
          s = f.h.wait_finished(s.id);
          f.h.wait_idle();
        } else if (then == Then::queued_again) {
          s = f.download(c.symbol, first, last, kind, c.week, 1);
        }
        EXPECT_EQ(s.status, "done") << s.error;
        EXPECT_TRUE(s.doubted.empty());
        {
          std::lock_guard hold(lock);
          ASSERT_EQ(asked_at.size(), 5u) << "asked, three times again, and once more";
          EXPECT_GE(asked_at[4], asked_at[3] + 10000) << "the one more ask waited its pause";
        }
        EXPECT_FALSE(duka::doubted_file(file, last + 1));
        const bool every_day = c.week == duka::TradingWeek::every_day;
        if (m1) {
          const std::vector<TradeIn> position{
              trade(c.symbol, 1, 1, day * 1000, 1, (day + 3600) * 1000, 1, 0)};
          const EquityResult r = f.m1(position, first * 1000, last * 1000, every_day);
          EXPECT_EQ(r.bars_covered, 2) << "the day's bars are cached";
          EXPECT_EQ(r.bars_expected, 2);
          EXPECT_EQ(r.bars_unconfirmed, 0);
          EXPECT_EQ(r.quality_pct, 100.0);
        } else {
          const std::vector<TradeIn> position{
              trade(c.symbol, 1, 1, c.hour * 1000, 1, (c.hour + 3599) * 1000, 1, 0)};
          const EquityResult r = f.ticks(position, every_day);
          EXPECT_EQ(r.bars_covered, 1) << "the hour's ticks are cached";
          EXPECT_EQ(r.bars_expected, 1);
          EXPECT_EQ(r.bars_unconfirmed, 0);
          EXPECT_EQ(r.quality_pct, 100.0);
        }
      }
}

// One instrument's calendar as a generated feed keeps it: whole holidays, an hour of daily break,
// an index's session, empty hours of a crypto weekend, and trading hours or days that answer empty
// four times before their data.
struct GeneratedCalendar {
  std::string symbol;
  bool every_day = false;
  std::set<int64_t> holidays;          // days' 00:00 UTC
  std::set<int> break_hours;           // UTC hours closed every day
  std::set<int64_t> closed_hours;      // further hours without data
  std::set<std::string> late_answers;  // paths empty four times, then with data
};

GeneratedCalendar generate(std::mt19937& rng, int64_t monday) {
  GeneratedCalendar c;
  const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
  c.symbol = kind == 0 ? "EURUSD" : kind == 1 ? "XAUUSD" : kind == 2 ? "USA500IDXUSD" : "BTCUSD";
  c.every_day = kind == 3;
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  if (!c.every_day && pick(3) > 0) c.holidays.insert(monday + pick(5) * 86400);
  if (kind == 1) c.break_hours = {21};
  if (kind == 2)
    for (int h = 0; h < 24; ++h)
      if (h < 7 || h >= 20 + pick(2)) c.break_hours.insert(h);
  if (c.every_day)
    for (int n = pick(12); n > 0; --n) c.closed_hours.insert(monday - 2 * 86400 + pick(48) * 3600);
  for (int n = 1 + pick(2); n > 0; --n) {
    const int64_t hour = monday + pick(4) * 86400 + (8 + pick(10)) * 3600;
    if (!c.break_hours.count(static_cast<int>((hour / 3600) % 24)) && !c.holidays.count(hour - hour % 86400))
      c.late_answers.insert(hour_path(c.symbol, hour));
  }
  const int64_t late_day = monday + (1 + pick(3)) * 86400;
  if (!c.holidays.count(late_day)) c.late_answers.insert(day_path(c.symbol, late_day));
  return c;
}

// The feed's answer in the generated calendar.
Reply calendar_reply(const GeneratedCalendar& c, const std::string& path) {
  const bool hour_file = path.find("h_ticks.bi5") != std::string::npos;
  if (hour_file) {
    const int hour = std::stoi(path.substr(path.size() - 13, 2));
    if (c.break_hours.count(hour)) return empty();
    for (int64_t closed : c.closed_hours)
      if (hour_path(c.symbol, closed) == path) return empty();
  }
  return duka::testing::real_feed_reply(path, now, c.holidays);
}

// Every third round the feed refuses the job's last slot, before the one more asks: what the job
// doubted then stays unconfirmed, and the rest still reads whole.
TEST(DoubtedSlots, OneCompleteDownloadOverGeneratedCalendarsReadsWholeOnBothPaths) {
  const uint32_t seed = 8520;
  std::mt19937 rng(seed);
  for (int round = 0; round < 12; ++round) {
    const bool refused = round % 3 == 2;
    // A week of 2024 from its Saturday before to its Saturday after.
    const int64_t monday = utc(2024, 1, 8) + std::uniform_int_distribution<int>(0, 44)(rng) * 7 * 86400;
    const GeneratedCalendar c = generate(rng, monday);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": " + c.symbol +
                 (refused ? ", refused at the end" : ""));
    DownloadFixture f(now);
    f.feed.fallback([&c](const std::string& path) { return calendar_reply(c, path); });
    for (const std::string& path : c.late_answers)
      f.feed.script(path, {empty(), empty(), empty(), empty(), duka::testing::real_feed_reply(path, now)});
    const duka::TradingWeek week = c.every_day ? duka::TradingWeek::every_day : duka::TradingWeek::market;
    const int64_t first = monday - 2 * 86400, last = monday + 7 * 86400 - 1;
    if (refused)
      for (const std::string& path : {hour_path(c.symbol, last - 3599), day_path(c.symbol, last - 86399)})
        f.feed.script(path, {duka::testing::captcha_reply()});
    std::map<std::string, std::vector<int64_t>> doubted;
    for (const char* kind : {"ticks", "m1"}) {
      const auto s = f.download(c.symbol, first, last, kind, week, refused ? 1 : 4);
      ASSERT_EQ(s.status, refused ? "error" : "done") << kind << ": " << s.error;
      if (!refused) {
        EXPECT_TRUE(s.doubted.empty()) << kind;
      }
      doubted[kind] = s.doubted;
    }
    for (const std::string& path : c.late_answers) EXPECT_EQ(f.feed.count(path), refused ? 4u : 5u) << path;

    // A position from the weekend before or the week's first days, over at least one day's open
    // (where the feed's bars are), possibly to the week's end.
    const int64_t open = first + std::uniform_int_distribution<int>(0, 60)(rng) * 3600;
    const int64_t close = std::min(open + std::uniform_int_distribution<int>(50, 140)(rng) * 3600 - 60, last);
    const std::vector<TradeIn> position{trade(c.symbol, 1, 1, open * 1000, 1, close * 1000, 1, 0)};
    // The hours the position touches that the feed has ticks for, counted from its answers, and
    // those the job left doubted.
    int64_t with_ticks = 0, unconfirmed = 0;
    for (int64_t h = open - open % 3600; h < close; h += 3600) {
      const std::string path = hour_path(c.symbol, h);
      const bool late = c.late_answers.count(path) > 0;
      const Reply r = late ? duka::testing::real_feed_reply(path, now) : calendar_reply(c, path);
      with_ticks += r.status == 200 && !r.body.empty() && !(late && refused) ? 1 : 0;
      unconfirmed += std::count(doubted["ticks"].begin(), doubted["ticks"].end(), h);
    }
    if (with_ticks == 0) continue;
    const EquityResult ticks = f.ticks(position, c.every_day);
    EXPECT_EQ(ticks.bars_covered, with_ticks);
    EXPECT_EQ(ticks.bars_expected, with_ticks);
    EXPECT_EQ(ticks.bars_unconfirmed, unconfirmed);
    EXPECT_EQ(ticks.quality_pct, 100.0);
    const EquityResult m1 = f.m1(position, first * 1000, last * 1000, c.every_day);
    const bool day_unconfirmed = std::any_of(doubted["m1"].begin(), doubted["m1"].end(),
                                             [&](int64_t day) { return day < close && day + 86400 > open; });
    EXPECT_EQ(m1.bars_unconfirmed > 0, day_unconfirmed);
    EXPECT_EQ(m1.quality_pct, 100.0) << m1.bars_covered << " of " << m1.bars_expected;
  }
}

TEST(HourNames, AFolderOrALinkInPlaceOfAFileCannotBeWrittenAndCountsAsMissing) {
  DownloadFixture f(now);
  f.feed.behave_as_real_feed(RealFeed(now));
  TempFolder outside;
  // 30 December 2024, 14:00 a folder holding a file, 15:00 a link to a tick file elsewhere; the M1
  // day of 31 December a link to a day file elsewhere.
  const auto folder = duka::tick_file_path(f.cache.path(), "EURUSD", 2024, 11, 30, 14);
  const auto hour_link = duka::tick_file_path(f.cache.path(), "EURUSD", 2024, 11, 30, 15);
  const auto day_link = duka::m1_day_file_path(f.cache.path(), "EURUSD", 2024, 11, 31);
  fs::create_directories(folder);
  std::ofstream(folder / "mine.txt") << "mine";
  ASSERT_FALSE(duka::write_tick_file(outside.path() / "15.fxtick", {duka::Tick{1.08, 1.0801, 0, 1, 1}}));
  ASSERT_FALSE(
      duka::write_m1_day_file(outside.path() / "31_min1.lrv1", {duka::M1Bar{1.08, 1.09, 1.07, 1.08, 0, 1}}));
  fs::create_symlink(outside.path() / "15.fxtick", hour_link);
  fs::create_directories(day_link.parent_path());
  fs::create_symlink(outside.path() / "31_min1.lrv1", day_link);

  const auto ticks_job = f.download("EURUSD", from, to, "ticks", duka::TradingWeek::market);
  EXPECT_EQ(ticks_job.status, "error");
  EXPECT_TRUE(ticks_job.error == "2024-12-30 14h: " + folder.string() + ": Is a directory (os error 21)" ||
              ticks_job.error == "2024-12-30 15h: " + hour_link.string() +
                                     ": Too many levels of symbolic links (os error 40)")
      << ticks_job.error;
  const auto m1_job = f.download("EURUSD", from, to, "m1", duka::TradingWeek::market);
  EXPECT_EQ(m1_job.status, "error");
  EXPECT_EQ(m1_job.error,
            "2024-12-31: " + day_link.string() + ": Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(f.feed.count(hour_path("EURUSD", utc(2024, 12, 30, 14))), 0u);
  EXPECT_EQ(f.feed.count(hour_path("EURUSD", utc(2024, 12, 30, 15))), 0u);
  EXPECT_EQ(f.feed.count(day_path("EURUSD", utc(2024, 12, 31))), 0u);
  EXPECT_TRUE(fs::exists(folder / "mine.txt"));
  EXPECT_TRUE(fs::is_symlink(hour_link));
  EXPECT_TRUE(fs::is_symlink(day_link));

  const std::vector<TradeIn> position{trade("EURUSD", 1, 1, from * 1000, 1.08, to * 1000, 1.08, 0)};
  const EquityResult ticks = f.ticks(position);
  EXPECT_EQ(ticks.bars_expected, ticks.bars_covered + 2) << "both hours are missing";
  const EquityResult m1 = f.m1(position, from * 1000, to * 1000);
  // Every trading minute of 31 December is missing.
  EXPECT_GE(m1.bars_expected - m1.bars_covered, 1080);
}

}  // namespace
}  // namespace lrv::history
