/*
 * Checks the conversion of clock times and file modification times to whole Unix milliseconds,
 * with times before 1970 as the edge: a clock time gives 0, a file time gives no value.
 */
#include "lib/unix_time.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_folder.h"

using namespace std::chrono;

namespace {

// Sets access and modification time alike. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void set_mtime(const std::string& path, time_t sec, long nsec) {
  timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(UnixTime, MillisecondsCutDownAndNeverNegative) {
  EXPECT_EQ(lrv::unix_ms_of(system_clock::time_point(microseconds(1'700'000'000'123'999))),
            1'700'000'000'123u);
  EXPECT_EQ(lrv::unix_ms_of(system_clock::time_point{}), 0u);
  EXPECT_EQ(lrv::unix_ms_of(system_clock::time_point(seconds(-86400))), 0u);
  // One microsecond before 1970 still gives 0 and does not wrap to a huge unsigned number.
  EXPECT_EQ(lrv::unix_ms_of(system_clock::time_point(microseconds(-1))), 0u);
  std::uint64_t before = lrv::unix_ms_of(system_clock::now());
  std::uint64_t now = lrv::now_unix_ms();
  EXPECT_GE(now, before);
}

TEST(UnixTime, ModificationTimes) {
  lrv::testing::TempFolder dir;
  std::string file = dir / "f.ex5";
  std::ofstream(file) << "x";
  // The nanoseconds are cut, not rounded: 987.654321 ms counts as 987.
  set_mtime(file, 1'700'000'000, 987'654'321);
  EXPECT_EQ(lrv::mtime_unix_ms(file), 1'700'000'000'987u);
  set_mtime(dir.path(), 86'400, 0);
  EXPECT_EQ(lrv::mtime_unix_ms(dir.path()), 86'400'000u);
  std::filesystem::create_symlink(file, dir / "link");
  // The link was just created, so the old time shows that the target's time is read.
  EXPECT_EQ(lrv::mtime_unix_ms(dir / "link"), 1'700'000'000'987u);
  set_mtime(file, -10, 0);
  EXPECT_EQ(lrv::mtime_unix_ms(file), std::nullopt);
  EXPECT_EQ(lrv::mtime_unix_ms(dir / "absent"), std::nullopt);
}
