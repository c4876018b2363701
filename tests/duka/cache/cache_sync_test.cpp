// The cache writer's order of syncs and renames, seen through fsync and rename defined in this test
// program: calls from the code linked into it reach these first, which record them and pass them on.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "duka/cache/cache_files.h"
#include "tests/support/temp_folder.h"

namespace {

std::mutex calls_lock;
std::vector<std::string> calls;

void record(std::string call) {
  std::lock_guard hold(calls_lock);
  calls.push_back(std::move(call));
}

std::string descriptor_path(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  return n < 0 ? std::string("?") : std::string(path, static_cast<std::size_t>(n));
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = real<int (*)(int)>("fsync");
  record("fsync " + descriptor_path(fd));
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  record(std::string("rename ") + from + " " + to);
  return next(from, to);
}

namespace lrv::duka {
namespace {

using lrv::testing::TempFolder;
namespace fs = std::filesystem;

// The calls recorded while `write` ran that name a path under `folder`.
template <typename Write>
std::vector<std::string> calls_under(const fs::path& folder, Write write) {
  {
    std::lock_guard hold(calls_lock);
    calls.clear();
  }
  write();
  std::lock_guard hold(calls_lock);
  std::vector<std::string> under;
  for (const auto& c : calls)
    if (c.find(folder.string()) != std::string::npos) under.push_back(c);
  return under;
}

TEST(CacheSync, EachCacheFileIsOnTheDeviceBeforeItsNameAndItsFolderAfter) {
  TempFolder cache;
  const fs::path canonical = fs::canonical(cache.path());
  const fs::path day = canonical / "EURUSD" / "2024" / "00" / "02";
  struct Case {
    const char* kind;
    fs::path file;
    std::function<std::optional<std::string>()> write;
  };
  const std::vector<Case> cases = {
      {"ticks", day / "10.fxtick",
       [&] {
         return write_tick_file(day / "10.fxtick", {Tick{1.1, 1.2, 5, 1, 1}});
       }},
      {"ticks again", day / "10.fxtick",
       [&] {
         return write_tick_file(day / "10.fxtick", {Tick{1.1, 1.2, 7, 1, 1}});
       }},
      {"bars", day / "02_min1.lrv1",
       [&] {
         return write_m1_day_file(day / "02_min1.lrv1", {M1Bar{1, 2, 0.5, 1.5, 60000, 3}});
       }},
      {"doubted", day / "11.fxtick", [&] { return write_doubted_empty_file(day / "11.fxtick"); }},
  };
  for (const auto& c : cases) {
    std::optional<std::string> error;
    const auto seen = calls_under(canonical, [&] { error = c.write(); });
    ASSERT_FALSE(error) << c.kind << ": " << *error;
    ASSERT_EQ(seen.size(), 3u) << c.kind << ": " << ::testing::PrintToString(seen);
    // fsync <temp>, rename <temp> <file>, fsync <folder>
    const std::string temp = seen[0].substr(std::string("fsync ").size());
    EXPECT_EQ(fs::path(temp).parent_path(), c.file.parent_path()) << c.kind;
    EXPECT_NE(temp, c.file.string()) << c.kind << ": the file is written under another name first";
    EXPECT_EQ(seen[1], "rename " + temp + " " + c.file.string()) << c.kind;
    EXPECT_EQ(seen[2], "fsync " + c.file.parent_path().string()) << c.kind;
    EXPECT_FALSE(fs::exists(temp)) << c.kind;
  }
}

}  // namespace
}  // namespace lrv::duka
