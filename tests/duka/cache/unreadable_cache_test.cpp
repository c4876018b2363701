// A cache with a folder or a file the program may not read: the check, the scan and both clears
// the coverage name it and go on with everything else. The tests drop root rights, which are never denied.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "duka/cache/cache_check.h"
#include "duka/cache/cache_clear.h"
#include "duka/cache/cache_scan.h"
#include "duka/cache/coverage.h"
#include "tests/duka/maintenance_fixtures.h"
#include "tests/support/temp_folder.h"

namespace lrv::duka {
namespace {

namespace fs = std::filesystem;
using lrv::duka::testing::counted;
using lrv::duka::testing::run_unprivileged;
using lrv::duka::testing::utc;
using lrv::duka::testing::write_raw;
using lrv::testing::TempFolder;

// EURUSD: two hours of 5 January 2024, one of 6 January (in the locked folder), the M1 file of
// 7 January; GBPUSD: one hour.
void fill(const fs::path& cache) {
  for (const char* file : {"EURUSD/2024/00/05/01.fxtick", "EURUSD/2024/00/05/02.fxtick",
                           "EURUSD/2024/00/06/01.fxtick", "GBPUSD/2024/00/05/01.fxtick"})
    write_raw(cache / file, counted(0, 0));
  write_raw(cache / "EURUSD/2024/00/07_min1.lrv1", counted(0, 0));
}

TEST(UnreadableCache, AFolderThatCannotBeReadIsNamedAndEverythingElseGoesOn) {
  const std::string denied = "Permission denied (os error 13)";
  struct Case {
    const char* name;
    const char* locked;  // made unreadable to every user but root
    std::function<int(const fs::path& cache)> run;
    std::function<void(const fs::path& cache)> after;
  } cases[] = {
      {"the check examines the rest and lists the folder as not removed", "EURUSD/2024/00/06",
       [](const fs::path& cache) {
         auto check = check_cache_dir(cache, std::nullopt);
         if (!check) return 2;
         if (check.value->checked != 4) return 3;
         const auto& broken = check.value->broken;
         if (broken.size() != 1) return 4;
         const BrokenFile& b = broken[0];
         return b.feed == "EURUSD" && b.kind == "ticks" && b.start_unix == utc(2024, 1, 6) && !b.removed ? 0
                                                                                                         : 5;
       },
       nullptr},
      {"a month folder is listed with the start of its month as M1", "EURUSD/2024/00",
       [](const fs::path& cache) {
         auto check = check_cache_dir(cache, std::string("EURUSD"));
         if (!check || check.value->checked != 0 || check.value->broken.size() != 1) return 2;
         const BrokenFile& b = check.value->broken[0];
         return b.kind == "m1" && b.start_unix == utc(2024, 1, 1) && !b.removed ? 0 : 3;
       },
       nullptr},
      {"a file that cannot be read is listed and left", "GBPUSD/2024/00/05/01.fxtick",
       [](const fs::path& cache) {
         auto check = check_cache_dir(cache, std::nullopt);
         if (!check || check.value->checked != 5 || check.value->broken.size() != 1) return 2;
         return check.value->broken[0].feed == "GBPUSD" && !check.value->broken[0].removed ? 0 : 3;
       },
       [](const fs::path& cache) { EXPECT_TRUE(fs::exists(cache / "GBPUSD/2024/00/05/01.fxtick")); }},
      {"the scan counts what it can read", "EURUSD/2024/00/06",
       [](const fs::path& cache) {
         auto scan = scan_cache_dir(cache);
         if (!scan || scan.value->symbols.size() != 2) return 2;
         const auto eur = std::find_if(scan.value->symbols.begin(), scan.value->symbols.end(),
                                       [](const DukaScanEntry& e) { return e.feed == "EURUSD"; });
         return eur != scan.value->symbols.end() && eur->tick_files == 2 && eur->m1_files == 1 ? 0 : 3;
       },
       nullptr},
      {"a clear of the symbol removes the rest and names the folder", "EURUSD/2024/00/06",
       [denied](const fs::path& cache) {
         auto cleared = clear_symbol(cache, "EURUSD", std::nullopt, std::nullopt, std::nullopt);
         if (cleared) return 2;
         return cleared.error == (cache / "EURUSD/2024/00/06").string() + ": " + denied ? 0 : 3;
       },
       [](const fs::path& cache) {
         EXPECT_FALSE(fs::exists(cache / "EURUSD/2024/00/05"));
         EXPECT_FALSE(fs::exists(cache / "EURUSD/2024/00/07_min1.lrv1"));
         EXPECT_TRUE(fs::exists(cache / "EURUSD/2024/00/06/01.fxtick"));
         EXPECT_TRUE(fs::exists(cache / "GBPUSD/2024/00/05/01.fxtick"));
       }},
      {"the coverage counts what it can read and names the folder", "EURUSD/2024/00/06",
       [](const fs::path& cache) {
         auto ticks = cache_coverage(cache, "EURUSD", "ticks");
         auto m1 = cache_coverage(cache, "EURUSD", "m1");
         if (!ticks || !m1) return 2;
         if (ticks.value->hours_cached != 2 || m1.value->hours_cached != 1 || !m1.value->unreadable.empty())
           return 3;
         return ticks.value->unreadable == std::vector<std::string>{(cache / "EURUSD/2024/00/06").string()}
                    ? 0
                    : 4;
       },
       nullptr},
      {"a month folder that cannot be listed is named by the coverage of both kinds", "EURUSD/2024/00",
       [](const fs::path& cache) {
         const std::vector<std::string> named = {(cache / "EURUSD/2024/00").string()};
         for (const char* kind : {"ticks", "m1"}) {
           auto c = cache_coverage(cache, "EURUSD", kind);
           if (!c || c.value->hours_cached != 0 || c.value->unreadable != named) return 2;
         }
         return 0;
       },
       nullptr},
      {"a clear by range removes the rest of the range and names the folder", "EURUSD/2024/00/06",
       [denied](const fs::path& cache) {
         auto cleared = clear_symbol(cache, "EURUSD", utc(2024, 1, 5), utc(2024, 1, 7) - 1, std::nullopt);
         if (cleared) return 2;
         return cleared.error == (cache / "EURUSD/2024/00/06").string() + ": " + denied ? 0 : 3;
       },
       [](const fs::path& cache) {
         EXPECT_FALSE(fs::exists(cache / "EURUSD/2024/00/05/01.fxtick"));
         EXPECT_TRUE(fs::exists(cache / "EURUSD/2024/00/06/01.fxtick"));
         EXPECT_TRUE(fs::exists(cache / "EURUSD/2024/00/07_min1.lrv1"));
       }},
      {"a clear by range that does not meet the folder answers its count", "EURUSD/2024/00/06",
       [](const fs::path& cache) {
         auto cleared = clear_symbol(cache, "EURUSD", utc(2024, 1, 7), utc(2024, 1, 8) - 1, std::nullopt);
         if (!cleared) return 3;
         return *cleared.value == 1 ? 0 : 10 + static_cast<int>(*cleared.value);
       },
       nullptr},
      {"a clear of one kind removes the rest of it and names the folder", "EURUSD/2024/00/06",
       [denied](const fs::path& cache) {
         auto cleared = clear_symbol(cache, "EURUSD", std::nullopt, std::nullopt, std::string("ticks"));
         if (cleared) return 2;
         return cleared.error == (cache / "EURUSD/2024/00/06").string() + ": " + denied ? 0 : 3;
       },
       [](const fs::path& cache) {
         EXPECT_FALSE(fs::exists(cache / "EURUSD/2024/00/05/02.fxtick"));
         EXPECT_TRUE(fs::exists(cache / "EURUSD/2024/00/07_min1.lrv1"));
       }},
      {"clear all removes the rest and keeps the symbol folder", "EURUSD/2024/00/06",
       [](const fs::path& cache) {
         auto cleared = clear_cache_dir(cache);
         if (!cleared) return 2;
         if (cleared.value->removed_files != 4) return 3;
         if (cleared.value->failed !=
             (cache / "EURUSD/2024/00/06").string() + ": Permission denied (os error 13)")
           return 5;
         return cleared.value->kept_folders == std::vector<std::string>{"EURUSD"} ? 0 : 4;
       },
       [](const fs::path& cache) {
         EXPECT_FALSE(fs::exists(cache / "GBPUSD"));
         EXPECT_FALSE(fs::exists(cache / "EURUSD/2024/00/05"));
         EXPECT_TRUE(fs::exists(cache / "EURUSD/2024/00/06/01.fxtick"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    const fs::path cache = tmp.path() / "cache";
    fill(cache);
    const fs::path locked = cache / c.locked;
    const int code = run_unprivileged(tmp.path(), [&] {
      if (::chmod(locked.c_str(), 0) != 0) return 1;
      const int result = c.run(cache);
      ::chmod(locked.c_str(), fs::is_directory(locked) ? 0755 : 0644);
      return result;
    });
    EXPECT_EQ(code, 0);
    if (c.after) c.after(cache);
  }
}

}  // namespace
}  // namespace lrv::duka
