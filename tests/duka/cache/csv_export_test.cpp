#include "duka/cache/csv_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/cache/csv_lines.h"
#include "duka/calendar/slots.h"
#include "duka/replacing_output.h"
#include "tests/duka/maintenance_fixtures.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using lrv::duka::testing::counted;
using lrv::duka::testing::file_text;
using lrv::duka::testing::utc;
using lrv::duka::testing::write_raw;
using lrv::testing::TempFolder;

namespace {

class CsvExport : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::filesystem::path cache = tmp.path() / "cache";
  std::filesystem::path out = tmp.path() / "out.csv";

  void ticks_at(int64_t hour_start, const std::vector<Tick>& ticks) {
    const HourSlot s = hour_slot_at(hour_start);
    ASSERT_FALSE(write_tick_file(tick_file_path(cache, "EURUSD", s.year, s.month, s.day, s.hour), ticks));
  }
  void bars_at(int64_t day_start, const std::vector<M1Bar>& bars) {
    const DaySlot s = day_slot_at(day_start);
    ASSERT_FALSE(write_m1_day_file(m1_day_file_path(cache, "EURUSD", s.year, s.month, s.day), bars));
  }
  CsvExportRequest request(int64_t from, int64_t to, const std::string& kind, int32_t gmt,
                           const std::string& dst) {
    return CsvExportRequest{cache, "EURUSD", out, from, to, 5, kind, gmt, dst};
  }
  uint64_t run(const CsvExportRequest& r) {
    auto lines = export_csv(r);
    EXPECT_TRUE(lines) << lines.error;
    return lines ? *lines.value : 0;
  }
};

Tick tick_ms(uint32_t ms) { return Tick{1.1, 1.2, ms, 1.0f, 0.0f}; }

}  // namespace

TEST_F(CsvExport, TimesAreShiftedByOffsetAndRule) {
  struct Case {
    int64_t hour;
    uint32_t ms;
    int32_t gmt;
    const char* dst;
    const char* stamp;
  };
  const Case cases[] = {
      {utc(2024, 7, 1), 0, 2, "eu", "2024.07.01 03:00:00.000"},
      {utc(2024, 7, 1), 0, 2, "off", "2024.07.01 02:00:00.000"},
      {utc(2024, 1, 1), 0, -5, "us", "2023.12.31 19:00:00.000"},
      {utc(2024, 10, 27, 0), 1800000, 2, "eu", "2024.10.27 03:30:00.000"},
      {utc(2024, 10, 27, 1), 1800000, 2, "eu", "2024.10.27 03:30:00.000"},
      {utc(2024, 3, 31, 0), 3599999, 2, "eu", "2024.03.31 02:59:59.999"},
      {utc(2024, 3, 31, 1), 0, 2, "eu", "2024.03.31 04:00:00.000"},
      {utc(2024, 3, 10, 7), 0, -5, "us", "2024.03.10 03:00:00.000"},
      {utc(2024, 7, 1), 0, 2, "EU", "2024.07.01 03:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    std::filesystem::remove_all(cache);
    ticks_at(c.hour, {tick_ms(c.ms)});
    EXPECT_EQ(run(request(c.hour, c.hour, "ticks", c.gmt, c.dst)), 1u);
    EXPECT_EQ(file_text(out), std::string(c.stamp) + ",1.10000,1.20000,,1.00\n");
  }
}

TEST_F(CsvExport, WholeHoursOfTheRangeInFileOrder) {
  const int64_t ten = utc(2024, 5, 6, 10);
  ticks_at(ten, {tick_ms(3599999), tick_ms(0)});
  ticks_at(ten + 3600, {tick_ms(5)});
  EXPECT_EQ(run(request(ten + 1800, ten + 2700, "ticks", 0, "off")), 2u);
  EXPECT_EQ(file_text(out),
            "2024.05.06 10:59:59.999,1.10000,1.20000,,1.00\n"
            "2024.05.06 10:00:00.000,1.10000,1.20000,,1.00\n");
  EXPECT_EQ(run(request(ten + 1800, ten + 3600, "ticks", 0, "off")), 3u);
}

TEST_F(CsvExport, MissingAndDamagedSlotsAreSkipped) {
  const int64_t day = utc(2024, 5, 6);
  ticks_at(day, {tick_ms(0)});
  const HourSlot broken = hour_slot_at(day + 3600);
  write_raw(tick_file_path(cache, "EURUSD", broken.year, broken.month, broken.day, broken.hour),
            counted(3, 28));
  ticks_at(day + 3 * 3600, {tick_ms(0), tick_ms(1)});
  EXPECT_EQ(run(request(day, day + 86399, "ticks", 0, "off")), 3u);
}

TEST_F(CsvExport, BarsOfWholeDays) {
  const int64_t day = utc(2024, 2, 29);
  bars_at(day, {M1Bar{1.1, 1.2, 1.0, 1.15, 60000, 0.4f}, M1Bar{1.1, 1.2, 1.0, 1.15, 120000, 2.3f}});
  EXPECT_EQ(run(request(day + 43200, day + 43200, "m1", 2, "eu")), 2u);
  EXPECT_EQ(file_text(out),
            "2024.02.29 02:01,1.10000,1.20000,1.00000,1.15000,1\n"
            "2024.02.29 02:02,1.10000,1.20000,1.00000,1.15000,3\n");
  // Only the exact "m1" exports bars; "M1" exports the (missing) ticks.
  EXPECT_EQ(run(request(day, day + 86399, "M1", 2, "eu")), 0u);
}

TEST_F(CsvExport, EmptyRangesLeaveAnEmptyFile) {
  const int64_t hour = utc(2024, 5, 6, 10);
  ticks_at(hour, {tick_ms(0)});
  write_raw(out, {'o', 'l', 'd'});
  EXPECT_EQ(run(request(hour + 3600, hour, "ticks", 0, "off")), 0u);
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(file_text(out), "");
  EXPECT_EQ(run(request(hour, hour, "ticks", 0, "off")), 1u);
  CsvExportRequest other = request(hour, hour, "ticks", 0, "off");
  other.symbol = "GBPUSD";
  EXPECT_EQ(run(other), 0u);
  EXPECT_EQ(file_text(out), "");
}

TEST_F(CsvExport, HugeRangesAreBoundedByTheCachedYears) {
  const int64_t hour = utc(2024, 5, 6, 10);
  ticks_at(hour, {tick_ms(0)});
  const int64_t far = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(run(request(std::numeric_limits<int64_t>::min(), far, "ticks", 0, "us")), 1u);
  EXPECT_EQ(run(request(0, far, "m1", 0, "us")), 0u);
}

TEST_F(CsvExport, DigitsAreBounded) {
  const int64_t hour = utc(2024, 5, 6, 10);
  ticks_at(hour, {Tick{2.5, 3.5, 0, 0, 0}});
  CsvExportRequest r = request(hour, hour, "ticks", 0, "off");
  r.digits = 0;
  EXPECT_EQ(run(r), 1u);
  EXPECT_EQ(file_text(out), "2024.05.06 10:00:00.000,2,4,,0.00\n");
  r.digits = max_csv_digits;
  EXPECT_EQ(run(r), 1u);
  EXPECT_EQ(file_text(out), "2024.05.06 10:00:00.000,2.50000000000000000,3.50000000000000000,,0.00\n");
  for (uint32_t digits : {max_csv_digits + 1, 65535u, 65536u, std::numeric_limits<uint32_t>::max()}) {
    r.digits = digits;
    auto refused = export_csv(r);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error, "digits must be between 0 and 17, got " + std::to_string(digits));
    EXPECT_EQ(file_text(out), "2024.05.06 10:00:00.000,2.50000000000000000,3.50000000000000000,,0.00\n");
  }
}

TEST_F(CsvExport, RefusedSymbolsTouchNothing) {
  write_raw(out, {'k', 'e', 'e', 'p'});
  for (const char* symbol : {"", ".", "..", "../EURUSD", "a/b", "a\\b", "C:x"}) {
    SCOPED_TRACE(symbol);
    CsvExportRequest r = request(0, 3600, "ticks", 0, "off");
    r.symbol = symbol;
    auto refused = export_csv(r);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error.find("invalid symbol"), std::string::npos) << refused.error;
    EXPECT_EQ(file_text(out), "keep");
  }
}

TEST_F(CsvExport, AnUnwritableOutputFileFailsWithTheSystemText) {
  CsvExportRequest r = request(0, 3600, "ticks", 0, "off");
  r.out_file = tmp.path() / "missing" / "out.csv";
  auto missing = export_csv(r);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
  r.out_file = tmp.path();
  auto folder = export_csv(r);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error, "Is a directory (os error 21)");
}

TEST_F(CsvExport, AFullDeviceFailsTheWrite) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const int64_t hour = utc(2024, 5, 6, 10);
  ticks_at(hour, std::vector<Tick>(400, tick_ms(0)));
  CsvExportRequest r = request(hour, hour, "ticks", 0, "off");
  r.out_file = "/dev/full";
  auto full = export_csv(r);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error, "No space left on device (os error 28)");
}

namespace {

// The names in the folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the export with this process's file size limit at `limit` bytes, as a full disk would stop it.
Outcome<uint64_t> export_within(const CsvExportRequest& r, rlim_t limit) {
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit low{limit, saved.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &low);
  auto result = export_csv(r);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  return result;
}

}  // namespace

TEST_F(CsvExport, AFailedExportLeavesTheEarlierFileAsItWasAndNothingBesideIt) {
  const int64_t hour = utc(2024, 5, 6, 10);
  ticks_at(hour, std::vector<Tick>(2000, tick_ms(0)));
  const CsvExportRequest r = request(hour, hour, "ticks", 0, "off");
  struct Case {
    bool earlier;
    rlim_t limit;  // RLIM_INFINITY: the export completes
  };
  for (const Case& c : {Case{true, 16384}, Case{false, 16384}, Case{true, 0}, Case{true, RLIM_INFINITY},
                        Case{false, RLIM_INFINITY}}) {
    SCOPED_TRACE(std::to_string(c.earlier) + " " + std::to_string(c.limit));
    std::filesystem::remove(out);
    if (c.earlier) write_raw(out, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    auto result = export_within(r, c.limit);
    if (c.limit == RLIM_INFINITY) {
      ASSERT_TRUE(result) << result.error;
      EXPECT_EQ(*result.value, 2000u);
      EXPECT_EQ(std::filesystem::file_size(out), 2000u * 46);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error, "File too large (os error 27)");
      if (c.earlier)
        EXPECT_EQ(file_text(out), "earlier");
      else
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_EQ(names_in(tmp.path()),
              (c.earlier || c.limit == RLIM_INFINITY ? std::vector<std::string>{"cache", "out.csv"}
                                                     : std::vector<std::string>{"cache"}));
  }
}

TEST_F(CsvExport, AReplacedExportKeepsTheModeAndTheLinkToIt) {
  const int64_t hour = utc(2024, 5, 6, 10);
  ticks_at(hour, {tick_ms(0)});
  const std::filesystem::path real = tmp.path() / "real.csv";
  write_raw(real, {'o', 'l', 'd'});
  std::filesystem::permissions(real,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(real, out);
  EXPECT_EQ(run(request(hour, hour, "ticks", 0, "off")), 1u);
  EXPECT_TRUE(std::filesystem::is_symlink(out));
  EXPECT_EQ(file_text(real), "2024.05.06 10:00:00.000,1.10000,1.20000,,1.00\n");
  EXPECT_EQ(std::filesystem::status(real).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"cache", "out.csv", "real.csv"}));
}

TEST_F(CsvExport, TheNextExportRemovesWhatAKilledOneLeftAndNothingElse) {
  const int64_t hour = utc(2024, 5, 6, 10);
  ticks_at(hour, {tick_ms(0)});
  // An export killed halfway: its new file stays beside the target.
  const pid_t killed = ::fork();
  if (killed == 0) {
    ReplacingOutput cut;
    if (cut.create(out) || cut.write(std::string(100000, 'x')) || cut.commit()) ::_exit(2);
    ReplacingOutput left;
    if (left.create(out) || left.write("partial")) ::_exit(2);
    std::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left = names_in(tmp.path());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(left[2].starts_with("out.csv.lrv-") && left[2].ends_with(".tmp")) << left[2];
  // A running export's file is locked; names that only look alike belong to no export of out.csv.
  const std::filesystem::path running = tmp.path() / "out.csv.lrv-0123456789ab.tmp";
  write_raw(running, {'r'});
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  for (const char* name : {"other.csv.lrv-0123456789ab.tmp", "out.csv.lrv-0123456789AB.tmp",
                           "out.csv.lrv-notes.tmp", "out.csv.lrv-0123456789ab.tmp.bak"})
    write_raw(tmp.path() / name, {'u'});
  EXPECT_EQ(run(request(hour, hour, "ticks", 0, "off")), 1u);
  EXPECT_EQ(names_in(tmp.path()),
            (std::vector<std::string>{"cache", "other.csv.lrv-0123456789ab.tmp", "out.csv",
                                      "out.csv.lrv-0123456789AB.tmp", "out.csv.lrv-0123456789ab.tmp",
                                      "out.csv.lrv-0123456789ab.tmp.bak", "out.csv.lrv-notes.tmp"}));
  ::close(held);
  EXPECT_EQ(run(request(hour, hour, "ticks", 0, "off")), 1u);
  EXPECT_FALSE(std::filesystem::exists(running));
}
