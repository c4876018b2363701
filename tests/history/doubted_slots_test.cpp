// A slot the download doubts (the feed answered it empty inside the week through every retry) is not
// yet an answer: the quality of both cache paths counts it as missing until a download has it. Nor is
// a folder or a link at a cache file's name, which is the user's: the download says it cannot write
// that hour or day and leaves it, and both reconstructions count it as missing.
#include <gtest/gtest.h>

#include <fstream>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "history_fixtures.h"
#include "tests/duka/feed_server.h"
#include "tests/duka/scheduler_harness.h"
#include "tests/duka/utc_time.h"
#include "tests/support/scoped_env.h"

namespace lrv::history {
namespace {

using duka::testing::FeedServer;
using duka::testing::RealFeed;
using duka::testing::SchedulerHarness;
using duka::testing::utc;
using lrv::testing::ScopedEnv;
using testing::TempFolder;
using testing::trade;
namespace fs = std::filesystem;

const int64_t now = utc(2025, 1, 10, 12);
const int64_t from = utc(2024, 12, 30, 12), to = utc(2025, 1, 2, 12);
const std::string doubted_hour = "/EURUSD/2024/11/30/13h_ticks.bi5";
const std::string doubted_day = "/EURUSD/2024/11/31/BID_candles_min_1.bi5";

struct DoubtedFeed {
  FeedServer feed;
  TempFolder cache;
  TempFolder config;
  ScopedEnv config_env{"XDG_CONFIG_HOME", config.path().string()};
  SchedulerHarness h{feed.base_url()};

  DoubtedFeed() {
    feed.behave_as_real_feed(RealFeed(now));
    // Empty four times (the first answer and every retry of a download), then the data.
    for (const std::string& path : {doubted_hour, doubted_day}) {
      const auto empty = duka::testing::body_reply({});
      feed.script(path, {empty, empty, empty, empty, duka::testing::real_feed_reply(path, now)});
    }
    h.setup.feed.now_unix = [] { return now; };
  }

  void download() {
    for (const char* kind : {"ticks", "m1"}) {
      const auto s =
          h.wait_finished(h.enqueue(h.request("EURUSD", from, to, cache.path().string(), kind, 4)));
      ASSERT_EQ(s.status, "done") << kind << ": " << s.error;
      h.wait_idle();
    }
  }

  std::vector<TradeIn> position() const {
    return {trade("EURUSD", 1, 1, from * 1000, 1.08, to * 1000, 1.08, 0)};
  }

  EquityResult ticks() const {
    auto r = duka_reconstruct_ticks(1000, cache.path(), position());
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : EquityResult{};
  }

  EquityResult m1() const {
    auto prepared = duka_prepare_m1_cache(cache.path(), {{"EURUSD", from * 1000, to * 1000}});
    EXPECT_TRUE(prepared.ok()) << prepared.error();
    auto r = reconstruct_equity(1000, position(), cache.path().string());
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : EquityResult{};
  }
};

TEST(DoubtedSlots, CountAsMissingOnBothCachePathsUntilADownloadHasThem) {
  DoubtedFeed f;
  f.download();
  EXPECT_EQ(f.feed.count(doubted_hour), 4u);
  const EquityResult ticks = f.ticks();
  EXPECT_EQ(ticks.bars_expected, ticks.bars_covered + 1) << "the doubted hour is expected";
  EXPECT_LT(ticks.quality_pct, 100.0);
  const EquityResult m1 = f.m1();
  // Every trading minute of 31 December is expected and missing.
  EXPECT_GE(m1.bars_expected - m1.bars_covered, 1080);
  EXPECT_LT(m1.quality_pct, 100.0);

  // The next download asks the doubted slots once more and has their data: nothing is missing.
  f.download();
  EXPECT_EQ(f.feed.count(doubted_hour), 5u);
  EXPECT_EQ(f.feed.count(doubted_day), 5u);
  const EquityResult ticks_after = f.ticks();
  EXPECT_EQ(ticks_after.bars_covered, ticks.bars_covered + 1);
  EXPECT_EQ(ticks_after.quality_pct, 100.0);
  EXPECT_EQ(f.m1().quality_pct, 100.0);
}

TEST(HourNames, AFolderOrALinkInPlaceOfAFileCannotBeWrittenAndCountsAsMissing) {
  FeedServer feed;
  feed.behave_as_real_feed(RealFeed(now));
  TempFolder cache, outside, config;
  ScopedEnv config_env{"XDG_CONFIG_HOME", config.path().string()};
  SchedulerHarness h{feed.base_url()};
  h.setup.feed.now_unix = [] { return now; };
  // 30 December 2024, 14:00 a folder holding a file, 15:00 a link to a tick file elsewhere; the M1
  // day of 31 December a link to a day file elsewhere.
  const auto folder = duka::tick_file_path(cache.path(), "EURUSD", 2024, 11, 30, 14);
  const auto hour_link = duka::tick_file_path(cache.path(), "EURUSD", 2024, 11, 30, 15);
  const auto day_link = duka::m1_day_file_path(cache.path(), "EURUSD", 2024, 11, 31);
  fs::create_directories(folder);
  std::ofstream(folder / "mine.txt") << "mine";
  ASSERT_FALSE(duka::write_tick_file(outside.path() / "15.fxtick", {duka::Tick{1.08, 1.0801, 0, 1, 1}}));
  ASSERT_FALSE(
      duka::write_m1_day_file(outside.path() / "31_min1.lrv1", {duka::M1Bar{1.08, 1.09, 1.07, 1.08, 0, 1}}));
  fs::create_symlink(outside.path() / "15.fxtick", hour_link);
  fs::create_directories(day_link.parent_path());
  fs::create_symlink(outside.path() / "31_min1.lrv1", day_link);

  const auto ticks_job =
      h.wait_finished(h.enqueue(h.request("EURUSD", from, to, cache.path().string(), "ticks", 4)));
  h.wait_idle();
  EXPECT_EQ(ticks_job.status, "error");
  EXPECT_TRUE(ticks_job.error == "2024-12-30 14h: " + folder.string() + ": Is a directory (os error 21)" ||
              ticks_job.error == "2024-12-30 15h: " + hour_link.string() +
                                     ": Too many levels of symbolic links (os error 40)")
      << ticks_job.error;
  const auto m1_job =
      h.wait_finished(h.enqueue(h.request("EURUSD", from, to, cache.path().string(), "m1", 4)));
  h.wait_idle();
  EXPECT_EQ(m1_job.status, "error");
  EXPECT_EQ(m1_job.error,
            "2024-12-31: " + day_link.string() + ": Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(feed.count("/EURUSD/2024/11/30/14h_ticks.bi5"), 0u);
  EXPECT_EQ(feed.count("/EURUSD/2024/11/30/15h_ticks.bi5"), 0u);
  EXPECT_EQ(feed.count("/EURUSD/2024/11/31/BID_candles_min_1.bi5"), 0u);
  EXPECT_TRUE(fs::exists(folder / "mine.txt"));
  EXPECT_TRUE(fs::is_symlink(hour_link));
  EXPECT_TRUE(fs::is_symlink(day_link));

  const std::vector<TradeIn> position{trade("EURUSD", 1, 1, from * 1000, 1.08, to * 1000, 1.08, 0)};
  auto ticks = duka_reconstruct_ticks(1000, cache.path(), position);
  ASSERT_TRUE(ticks.ok()) << ticks.error();
  EXPECT_EQ(ticks.value().bars_expected, ticks.value().bars_covered + 2) << "both hours are missing";
  auto prepared = duka_prepare_m1_cache(cache.path(), {{"EURUSD", from * 1000, to * 1000}});
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  auto m1 = reconstruct_equity(1000, position, cache.path().string());
  ASSERT_TRUE(m1.ok()) << m1.error();
  // Every trading minute of 31 December is missing.
  EXPECT_GE(m1.value().bars_expected - m1.value().bars_covered, 1080);
}

}  // namespace
}  // namespace lrv::history
