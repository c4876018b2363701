#include "tester/import_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "duka/calendar/dst_rule.h"
#include "tester/import_files.h"
#include "tests/support/mt5_tree.h"
#include "tests/tester/import_fixture.h"

namespace {

namespace fs = std::filesystem;
using lrv::tester::ImportRange;
using lrv::tester::write_import_csv;
using lrv::testing::bar_at;
using lrv::testing::put_day;
using lrv::testing::put_hour;
using lrv::testing::read_bytes;
using lrv::testing::tick_at;

constexpr std::int64_t jul1 = 1'719'792'000;   // 2024-07-01 00:00 UTC
constexpr std::int64_t jan15 = 1'705'276'800;  // 2024-01-15 00:00 UTC
constexpr std::int64_t oct27 = 1'729'987'200;  // 2024-10-27 00:00 UTC, EU daylight saving ends 01:00

class ImportCsv : public ::testing::Test {
 protected:
  ImportRange range(bool bars, std::int64_t from, std::int64_t to, std::int32_t gmt, std::string dst) {
    return {cache_.string(), "EURUSD", bars, from, to, 5, gmt, std::move(dst)};
  }
  std::string run(const ImportRange& r, std::uint64_t expected_lines) {
    auto lines = write_import_csv(r, out_);
    EXPECT_TRUE(lines.ok()) << lines.error();
    if (lines.ok()) {
      EXPECT_EQ(lines.value(), expected_lines);
    }
    return read_bytes(out_);
  }

  lrv::testing::TempFolder tree_;
  fs::path cache_ = tree_.path() / "cache";
  fs::path out_ = tree_.path() / "out.csv";
};

TEST_F(ImportCsv, TickTimesShiftByOffsetAndDaylightSaving) {
  put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.0834)});
  put_hour(cache_, "EURUSD", jan15, {tick_at(0, 1.0834)});
  std::string summer = "1719802800000;1.08340;1.08360;1.50\r\n";  // 03:00
  std::string winter = "1705284000000;1.08340;1.08360;1.50\r\n";  // 02:00
  EXPECT_EQ(run(range(false, jul1, jul1, 2, "eu"), 1), summer);
  EXPECT_EQ(run(range(false, jan15, jan15, 2, "eu"), 1), winter);
  EXPECT_EQ(run(range(false, jul1, jul1, 2, "off"), 1), "1719799200000;1.08340;1.08360;1.50\r\n");
  EXPECT_EQ(run(range(false, jan15, jul1, 2, "eu"), 2), winter + summer);
}

TEST_F(ImportCsv, WholeHoursOfTheRangeAreRead) {
  std::int64_t h10 = jul1 + 10 * 3600;
  put_hour(cache_, "EURUSD", h10, {tick_at(1000, 1.1)});
  put_hour(cache_, "EURUSD", h10 + 3600, {tick_at(3'599'000, 1.2)});
  put_hour(cache_, "EURUSD", h10 + 7200, {tick_at(0, 1.3)});
  run(range(false, h10 + 1800, h10 + 3600 + 600, 0, "off"), 2);
  run(range(false, h10 + 1800, h10 + 1200, 0, "off"), 1);  // to a few minutes before from, same hour
  auto none = write_import_csv(range(false, h10 + 1800, h10 - 1, 0, "off"), out_);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value(), 0u);
}

TEST_F(ImportCsv, DamagedAndMissingFilesAreSkipped) {
  put_hour(cache_, "EURUSD", jul1 + 3600, {tick_at(5, 1.5)});
  auto slot = lrv::duka::hour_slot_at(jul1);
  lrv::testing::write_bytes(lrv::duka::tick_file_path(cache_, "EURUSD", slot.year, slot.month, slot.day, 0),
                            std::string("\x05\x00\x00\x00", 4));
  EXPECT_EQ(run(range(false, jul1, jul1 + 7200, 0, "off"), 1), "1719795600005;1.50000;1.50020;1.50\r\n");
}

TEST_F(ImportCsv, DaylightSavingEndReordersTicksAcrossFilesAndKeepsEqualTimes) {
  // 00:30 UTC is 03:30 summer time; 01:00 UTC is 03:00 winter time.
  put_hour(cache_, "EURUSD", oct27, {tick_at(1'800'000, 1.1), tick_at(3'599'999, 1.2)});
  put_hour(cache_, "EURUSD", oct27 + 3600, {tick_at(0, 1.3), tick_at(1'800'000, 1.4)});
  std::string got = run(range(false, oct27, oct27 + 3600, 2, "eu"), 4);
  std::int64_t local0330 = (oct27 + 3 * 3600 + 1800) * 1000;
  EXPECT_EQ(got, std::to_string(local0330 - 1'800'000) + ";1.30000;1.30020;1.50\r\n" +
                     std::to_string(local0330) + ";1.10000;1.10020;1.50\r\n" + std::to_string(local0330) +
                     ";1.40000;1.40020;1.50\r\n" + std::to_string(local0330 + 1'799'999) +
                     ";1.20000;1.20020;1.50\r\n");
}

TEST_F(ImportCsv, BarsOnOneShiftedMinuteKeepTheFirstRead) {
  put_day(cache_, "EURUSD", oct27,
          {bar_at(0, 1.0), bar_at(1'800'000, 1.1), bar_at(3'540'000, 1.2), bar_at(3'600'000, 1.3),
           bar_at(5'400'000, 1.4)});
  std::int64_t l0300 = oct27 + 3 * 3600;
  auto line = [](std::int64_t t, const char* open, const char* high, const char* low) {
    return std::to_string(t) + ";" + open + ";" + high + ";" + low + ";" + open + ";7\r\n";
  };
  EXPECT_EQ(run(range(true, oct27, oct27, 2, "eu"), 3),
            line(l0300, "1.00000", "1.00100", "0.99900") +
                line(l0300 + 1800, "1.10000", "1.10100", "1.09900") +
                line(l0300 + 3540, "1.20000", "1.20100", "1.19900"));
}

// The streamed output equals sorting every line of the range at once.
TEST_F(ImportCsv, StreamingMatchesAFullSortAroundBothTransitions) {
  for (std::string dst : {"eu", "us", "off"}) {
    for (bool bars : {false, true}) {
      fs::remove_all(cache_);
      std::mt19937 rng(7);
      std::int64_t from = oct27 - 2 * 86400;  // over the EU and US autumn changes
      std::vector<std::pair<std::int64_t, std::string>> all;
      auto r = range(bars, from, from + 9 * 86400 - 1, -3, dst);
      for (std::int64_t day = from; day < from + 9 * 86400; day += 86400) {
        if (bars) {
          std::vector<lrv::duka::M1Bar> list;
          for (std::uint32_t m = 0; m < 1440; m += 1 + rng() % 40)
            list.push_back(bar_at(m * 60'000, 1.0 + m * 1e-5));
          put_day(cache_, "EURUSD", day, list);
          for (const auto& b : list) {
            std::int64_t ms = day * 1000 + b.ms;
            std::int64_t t = (ms + lrv::duka::gmt_offset_at(ms / 1000, -3, dst) * 1000) / 1000;
            all.emplace_back(t, lrv::tester::import_bar_line(t, b, 5));
          }
          continue;
        }
        for (std::int64_t hour = day; hour < day + 86400; hour += 3600) {
          std::vector<lrv::duka::Tick> list;
          for (std::uint32_t ms = rng() % 500'000; ms < 3'600'000; ms += rng() % 600'000)
            list.push_back(tick_at(ms, 1.2));
          put_hour(cache_, "EURUSD", hour, list);
          for (const auto& t : list) {
            std::int64_t ms = hour * 1000 + t.ms;
            std::int64_t local = ms + lrv::duka::gmt_offset_at(ms / 1000, -3, dst) * 1000;
            all.emplace_back(local, lrv::tester::import_tick_line(local, t, 5));
          }
        }
      }
      std::stable_sort(all.begin(), all.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::string expected;
      std::uint64_t count = 0;
      for (size_t i = 0; i < all.size(); ++i) {
        if (bars && count > 0 && all[i].first == all[i - 1].first) continue;
        expected += all[i].second;
        ++count;
      }
      EXPECT_EQ(run(r, count), expected) << dst << (bars ? " bars" : " ticks");
    }
  }
}

}  // namespace
