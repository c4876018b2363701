// Downloads into a cache folder that takes no more files: read-only, full, not the user's to write.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "duka/cache/cache_paths.h"
#include "duka/calendar/slots.h"
#include "duka/file_io.h"
#include "platform/io_error.h"
#include "tests/duka/feed_server.h"
#include "tests/duka/scheduler_harness.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using lrv::testing::TempFolder;

namespace {

// Wednesday 29 May 2024 12:30 UTC.
const int64_t wednesday = utc(2024, 5, 29, 12, 30);

// Monday and Tuesday: 48 trading hours.
const int64_t from = utc(2024, 5, 27), to = utc(2024, 5, 28, 23, 59, 59);

std::string os_text(int code) {
  return lrv::platform::io_error_text(std::error_code(code, std::system_category()));
}

std::size_t hour_files(const std::filesystem::path& cache) {
  std::size_t n = 0;
  for (const auto& slot : hour_range(from, to))
    if (std::filesystem::is_regular_file(
            tick_file_path(cache, "EURUSD", slot.year, slot.month, slot.day, slot.hour)))
      ++n;
  return n;
}

struct Download {
  Download() : h(feed.base_url()) {
    feed.behave_as_real_feed(RealFeed(wednesday));
    h.setup.feed.now_unix = [] { return wednesday; };
  }
  JobStatus run(const std::filesystem::path& cache, uint32_t workers) {
    return h.wait_finished(h.enqueue(h.request("EURUSD", from, to, cache.string(), "ticks", workers)));
  }
  FeedServer feed;
  SchedulerHarness h;
};

}  // namespace

TEST(CacheWrites, AFolderThatTakesNoMoreFilesEndsTheJobAtOnceKeepingWhatItCached) {
  // The writer fails once 12 files are in, as the system does for each of these.
  for (int code : {EROFS, ENOSPC, EDQUOT, EACCES, EPERM}) {
    for (uint32_t workers : {1u, 4u}) {
      TempFolder cache;
      Download d;
      std::atomic<int> asked{0};
      d.h.setup.write_file = [&](const std::filesystem::path& path,
                                 const std::vector<unsigned char>& bytes) -> std::optional<WriteFailure> {
        if (asked.fetch_add(1) >= 12) return WriteFailure{os_text(code), code};
        return replace_file_reporting(path, bytes);
      };
      const auto s = d.run(cache.path(), workers);
      EXPECT_EQ(s.status, "error") << code << " " << workers;
      EXPECT_EQ(s.error, "cannot write to the cache folder " + cache.path().string() + ": " + os_text(code));
      EXPECT_EQ(s.failed_hours, 1u) << code << " " << workers << ": one line for the job";
      EXPECT_EQ(hour_files(cache.path()), 12u) << code << " " << workers;
      // The requests in flight are lost at most.
      EXPECT_LE(d.feed.requests().size(), 12u + 1 + workers) << code << " " << workers;
      d.h.wait_idle();
    }
  }
}

TEST(CacheWrites, AFailureOfOneFileFailsItsHourAndTheJobGoesOn) {
  TempFolder cache;
  Download d;
  std::atomic<int> asked{0};
  d.h.setup.write_file = [&](const std::filesystem::path& path,
                             const std::vector<unsigned char>& bytes) -> std::optional<WriteFailure> {
    if (++asked == 13) return WriteFailure{os_text(EIO), EIO};
    return replace_file_reporting(path, bytes);
  };
  const auto s = d.run(cache.path(), 1);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.error, "2024-05-27 12h: " + os_text(EIO));
  EXPECT_EQ(s.failed_hours, 1u);
  EXPECT_EQ(s.done_hours, 48u);
  EXPECT_EQ(hour_files(cache.path()), 47u);
}

// A small file system of its own, mounted for the test: root's right, skipped without it.
class MountedCache : public ::testing::Test {
 protected:
  void mount_tmpfs(unsigned long flags, const char* options) {
    if (::mount("tmpfs", cache.path().c_str(), "tmpfs", flags, options) != 0)
      GTEST_SKIP() << "cannot mount a file system here: " << os_text(errno);
    mounted = true;
  }
  ~MountedCache() override {
    if (mounted) ::umount2(cache.path().c_str(), MNT_DETACH);
  }
  TempFolder cache;
  bool mounted = false;
};

TEST_F(MountedCache, AFullDiskEndsTheJobAtOnceKeepingWhatItCached) {
  // 16 pages: a dozen hour files and their folders, then no space.
  mount_tmpfs(0, "size=64k");
  Download d;
  const auto s = d.run(cache.path(), 4);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.error, "cannot write to the cache folder " + cache.path().string() + ": " + os_text(ENOSPC));
  EXPECT_EQ(s.failed_hours, 1u);
  const auto kept = hour_files(cache.path());
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 48u);
  EXPECT_LE(d.feed.requests().size(), kept + 1 + 4);
  d.h.wait_idle();
}

TEST_F(MountedCache, AReadOnlyFolderEndsTheJobAtItsFirstFile) {
  mount_tmpfs(MS_RDONLY, "size=64k");
  Download d;
  const auto s = d.run(cache.path(), 4);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.error, "cannot write to the cache folder " + cache.path().string() + ": " + os_text(EROFS));
  EXPECT_EQ(s.failed_hours, 1u);
  EXPECT_LE(d.feed.requests().size(), 4u);
  d.h.wait_idle();
}
