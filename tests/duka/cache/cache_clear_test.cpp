#include "duka/cache/cache_clear.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "duka/cache/cache_paths.h"
#include "duka/calendar/slots.h"
#include "tests/duka/maintenance_fixtures.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using lrv::duka::testing::counted;
using lrv::duka::testing::run_unprivileged;
using lrv::duka::testing::utc;
using lrv::duka::testing::write_raw;
using lrv::testing::TempFolder;

namespace fs = std::filesystem;

namespace {

class CacheClear : public ::testing::Test {
 protected:
  TempFolder tmp;
  fs::path cache = tmp.path();
  fs::path sym = tmp.path() / "EURUSD";

  // A tick file for every hour and an M1 file for every day of [from, to].
  void fill(int64_t from, int64_t to) {
    for (const auto& s : hour_range(from, to))
      write_raw(tick_file_path(cache, "EURUSD", s.year, s.month, s.day, s.hour), counted(0, 0));
    for (const auto& s : day_range(from, to))
      write_raw(m1_day_file_path(cache, "EURUSD", s.year, s.month, s.day), counted(0, 0));
  }
  uint64_t clear(std::optional<int64_t> from, std::optional<int64_t> to, std::optional<std::string> kind) {
    auto removed = clear_symbol(cache, "EURUSD", from, to, kind);
    EXPECT_TRUE(removed) << removed.error;
    return removed ? *removed.value : 0;
  }
  bool tick_at(int64_t t) {
    const HourSlot s = hour_slot_at(t);
    return fs::exists(tick_file_path(cache, "EURUSD", s.year, s.month, s.day, s.hour));
  }
  bool m1_at(int64_t t) {
    const DaySlot s = day_slot_at(t);
    return fs::exists(m1_day_file_path(cache, "EURUSD", s.year, s.month, s.day));
  }
};

}  // namespace

TEST(ClearKinds, KindTable) {
  struct Case {
    std::optional<std::string> kind;
    bool ticks;
    bool m1;
  };
  const Case cases[] = {{std::nullopt, true, true}, {"both", true, true},    {"ticks", true, false},
                        {"m1", false, true},        {"TICKS", false, false}, {"M1", false, false},
                        {"Both", false, false},     {"", false, false},      {"ticks ", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.value_or("null"));
    const ClearKinds k = clear_kinds(c.kind);
    EXPECT_EQ(k.ticks, c.ticks);
    EXPECT_EQ(k.m1, c.m1);
  }
}

TEST_F(CacheClear, WholeSymbolByKind) {
  const int64_t day = utc(2024, 3, 5);
  fill(day, day + 86399);
  EXPECT_EQ(clear(std::nullopt, std::nullopt, std::string("TICKS")), 0u);
  EXPECT_EQ(clear(std::nullopt, std::nullopt, std::string("ticks")), 24u);
  EXPECT_FALSE(tick_at(day));
  EXPECT_TRUE(m1_at(day));
  EXPECT_TRUE(fs::is_directory(sym / "2024/02/05"));
  EXPECT_EQ(clear(std::nullopt, std::nullopt, std::string("m1")), 1u);
  fill(day, day + 7199);
  write_raw(sym / "2024/02/05/.05.fxtick.a1b2c3d4e5f6.tmp", {1});
  // Both kinds without a range remove the folder and count every file in it.
  EXPECT_EQ(clear(std::nullopt, std::nullopt, std::nullopt), 4u);
  EXPECT_FALSE(fs::exists(sym));
  EXPECT_EQ(clear(std::nullopt, std::nullopt, std::nullopt), 0u);
}

TEST_F(CacheClear, StrayFilesStayAndTheCacheFilesAroundThemGo) {
  const int64_t day = utc(2024, 3, 5);
  for (const char* stray : {"notes.txt", ".directory", "2024/Thumbs.db", "2024/02/desktop.ini",
                            "2024/02/05/notes.txt", "2024/02/05/01.fxtick.bak"}) {
    SCOPED_TRACE(stray);
    fill(day, day + 3599);
    write_raw(sym / stray, {1});
    EXPECT_EQ(clear(std::nullopt, std::nullopt, std::string("ticks")), 1u);
    EXPECT_EQ(clear(std::nullopt, std::nullopt, std::string("m1")), 1u);
    fill(day, day + 3599);
    EXPECT_EQ(clear(day, day + 86399, std::nullopt), 2u);
    fill(day, day + 3599);
    // All history: the cache files go, and so do the folders left empty.
    EXPECT_EQ(clear(std::nullopt, std::nullopt, std::nullopt), 2u);
    EXPECT_TRUE(fs::exists(sym / stray));
    const std::string_view path(stray);
    EXPECT_EQ(fs::exists(sym / "2024"), path.starts_with("2024/"));
    EXPECT_EQ(fs::exists(sym / "2024/02/05"), path.starts_with("2024/02/05/"));
    fs::remove_all(sym);
  }
}

TEST_F(CacheClear, ForeignFoldersStayAndTheCacheFilesAroundThemGo) {
  const int64_t day = utc(2024, 3, 5);
  for (const char* foreign :
       {"Holidays/photo.jpg", "2024/02/keys/01.fxtick", "2024/02/05/old/01.fxtick",
        "2024/backup/02/05/00.fxtick", "__MACOSX/2024/02/05/01.fxtick", "2024/02/05 (copy)/01.fxtick",
        "2024/12/05/01.fxtick", "2024/02/32/01.fxtick", "99999/02/05/01.fxtick", "old/", ".thumbnails/"}) {
    SCOPED_TRACE(foreign);
    const std::string_view path(foreign);
    fill(day, day + 3599);
    if (path.ends_with('/'))
      fs::create_directories(sym / foreign);
    else
      write_raw(sym / foreign, {1});
    EXPECT_EQ(clear(std::nullopt, std::nullopt, std::string("ticks")), 1u);
    EXPECT_EQ(clear(std::nullopt, std::nullopt, std::string("m1")), 1u);
    fill(day, day + 3599);
    EXPECT_EQ(clear(day, day + 86399, std::nullopt), 2u);
    fill(day, day + 3599);
    EXPECT_EQ(clear(day, std::nullopt, std::nullopt), 2u);
    fill(day, day + 3599);
    EXPECT_EQ(clear(std::nullopt, std::nullopt, std::nullopt), 2u);
    EXPECT_TRUE(fs::exists(sym / foreign));
    EXPECT_FALSE(tick_at(day));
    EXPECT_FALSE(m1_at(day));
    fs::remove_all(sym);
  }
}

TEST_F(CacheClear, RangesBySlot) {
  const int64_t day = utc(2024, 3, 5);
  struct Case {
    const char* what;
    std::optional<int64_t> from;
    std::optional<int64_t> to;
    std::optional<std::string> kind;
    uint64_t removed;
  };
  const Case cases[] = {
      {"one whole day, both", day, day + 86399, std::string("both"), 25},
      {"one whole day, ticks", day, day + 86399, std::string("ticks"), 24},
      {"one whole day, m1", day, day + 86399, std::string("m1"), 1},
      {"start at 10:30", day + 37800, day + 37800, std::nullopt, 2},
      {"end exactly at 11:00", day + 36000, day + 39600, std::string("ticks"), 2},
      {"start and no end", day + 82800, std::nullopt, std::nullopt, 1 + 24 + 1 + 1},
      {"no start", std::nullopt, day - 1, std::nullopt, 24 + 1},
      {"negative start", int64_t{-500}, day - 1, std::nullopt, 24 + 1},
      {"negative end", std::nullopt, int64_t{-1}, std::nullopt, 0},
      {"end before start, the start's day", day + 7200, day, std::nullopt, 1},
      {"other kind", day, day + 86399, std::string("M1"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sym);
    fill(day - 86400, day + 2 * 86400 - 1);
    EXPECT_EQ(clear(c.from, c.to, c.kind), c.removed);
  }
}

TEST_F(CacheClear, AnOpenRangeReachesTheLastCachedYear) {
  fill(utc(2024, 12, 31, 22), utc(2024, 12, 31, 23));
  fill(utc(2025, 6, 1), utc(2025, 6, 1));
  // A year the feed cannot hold yet is a foreign folder: it never widens the walk.
  fill(utc(2131, 6, 1), utc(2131, 6, 1));
  EXPECT_EQ(clear(utc(2024, 12, 31, 23), std::nullopt, std::string("ticks")), 2u);
  EXPECT_TRUE(tick_at(utc(2024, 12, 31, 22)));
  EXPECT_FALSE(tick_at(utc(2025, 6, 1)));
  EXPECT_TRUE(tick_at(utc(2131, 6, 1)));
  EXPECT_EQ(clear(0, std::numeric_limits<int64_t>::max(), std::nullopt), 1u + 1u + 1u);
  EXPECT_TRUE(m1_at(utc(2131, 6, 1)));
}

TEST_F(CacheClear, RangesTouchOnlyNamesThePathBuildersWrite) {
  const int64_t day = utc(2024, 3, 5);
  for (const char* odd : {"2024/02/05/7.fxtick", "2024/2/05/07.fxtick", "2024/02/05/07.fxtick.bak",
                          "2024/02/5_min1.lrv1", "2024/02/05/24.fxtick", "2024/02/32_min1.lrv1"})
    write_raw(sym / odd, {1});
  EXPECT_EQ(clear(day, day + 86399, std::nullopt), 0u);
  EXPECT_TRUE(fs::exists(sym / "2024/02/05/7.fxtick"));
}

TEST_F(CacheClear, ARangeDoesNotFollowLinks) {
  TempFolder outside;
  write_raw(outside.path() / "02/05/07.fxtick", {1});
  fs::create_directories(sym);
  fs::create_directory_symlink(outside.path(), sym / "2024");
  EXPECT_EQ(clear(utc(2024, 3, 5), std::nullopt, std::nullopt), 0u);
  EXPECT_EQ(clear(std::nullopt, std::nullopt, std::string("ticks")), 0u);
  EXPECT_TRUE(fs::exists(outside.path() / "02/05/07.fxtick"));
  // A link makes the folder other than the cache's: it stays whole, and what the link points to too.
  EXPECT_EQ(clear(std::nullopt, std::nullopt, std::nullopt), 0u);
  EXPECT_TRUE(fs::is_symlink(sym / "2024"));
  EXPECT_TRUE(fs::exists(outside.path() / "02/05/07.fxtick"));
}

TEST_F(CacheClear, TheSymbolGuard) {
  fill(utc(2024, 3, 5), utc(2024, 3, 5));
  for (const char* symbol : {"", ".", "..", "../EURUSD", "EURUSD/2024", "a\\b", "C:", "a\nb"}) {
    SCOPED_TRACE(symbol);
    auto refused = clear_symbol(cache, symbol, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error.find("invalid symbol"), std::string::npos) << refused.error;
  }
  EXPECT_TRUE(tick_at(utc(2024, 3, 5)));
  auto absent = clear_symbol(cache, "GBPUSD", utc(2024, 3, 5), std::nullopt, std::nullopt);
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent.value, 0u);
}

TEST_F(CacheClear, OnlyFilesActuallyDeletedAreCounted) {
  const int64_t day = utc(2024, 3, 5);
  fill(day, day + 7199);
  const auto locked = sym / "2024/02/05";
  const int code = run_unprivileged(tmp.path(), [&] {
    if (::chmod(locked.c_str(), 0555) != 0) return 1;
    uint64_t by_kind = 0;
    const auto kind_failed = delete_cache_files(sym, ClearKinds{true, true}, by_kind);
    auto range = clear_symbol(cache, "EURUSD", day, day + 7199, std::nullopt);
    auto whole = clear_symbol(cache, "EURUSD", std::nullopt, std::nullopt, std::nullopt);
    ::chmod(locked.c_str(), 0755);
    if (by_kind != 1) return 2;  // only the M1 file, outside the locked folder
    // Every clear names the first file that could not go, by its path, and counts nothing still there.
    const auto names_locked_file = [&](const std::string& text) {
      return text.rfind(locked.string() + "/", 0) == 0 &&
             text.ends_with(".fxtick: Permission denied (os error 13)");
    };
    if (!kind_failed || !names_locked_file(*kind_failed)) return 3;
    if (range || !names_locked_file(range.error)) return 5;
    if (whole || !names_locked_file(whole.error)) return 4;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(tick_at(day));
  EXPECT_FALSE(m1_at(day));
}

TEST(CacheClearAll, ClearsCacheFoldersAndReportsWhatStays) {
  TempFolder tmp;
  const auto& dir = tmp.path();
  write_raw(dir / "EURUSD/2024/02/05/07.fxtick", counted(0, 0));
  write_raw(dir / "EURUSD/2024/02/05/08.fxtick", counted(0, 0));
  write_raw(dir / "EURUSD/2024/02/05_min1.lrv1", counted(0, 0));
  write_raw(dir / "GBPUSD/2023/11/31_min1.lrv1", counted(0, 0));
  write_raw(dir / "GBPUSD/2023/11/31/.23.fxtick.a1b2c3d4e5f6.tmp", {1});
  fs::create_directories(dir / "XAUUSD/2022/00/01");
  write_raw(dir / "notes.txt", {1});
  write_raw(dir / "Pictures/holiday.jpg", {1});
  write_raw(dir / "Mixed/2024/00/01/00.fxtick", counted(0, 0));
  write_raw(dir / "Mixed/readme.md", {1});
  write_raw(dir / "Deep/2024/00/01/00.fxtick", counted(0, 0));
  write_raw(dir / "Deep/2024/00/01/Thumbs.db", {1});
  write_raw(dir / "Deep/2024/00/02/00.fxtick", counted(0, 0));
  write_raw(dir / "Albums/2024/summer/00.fxtick", counted(0, 0));
  fs::create_directories(dir / "Empty");
  write_raw(dir / "Stray/2024/00/01/00.fxtick", counted(0, 0));
  fs::create_directories(dir / "Stray/old");
  TempFolder outside;
  write_raw(outside.path() / "2024/00/01/00.fxtick", counted(0, 0));
  fs::create_directory_symlink(outside.path(), dir / "Linked");
  write_raw(dir / "HasLink/2024/00/01/00.fxtick", counted(0, 0));
  fs::create_symlink(outside.path() / "2024/00/01/00.fxtick", dir / "HasLink/2024/00/01/01.fxtick");

  auto cleared = clear_cache_dir(dir);
  ASSERT_TRUE(cleared) << cleared.error;
  EXPECT_EQ(cleared.value->removed_files, 3u + 2u + 1u + 2u + 1u + 1u);
  EXPECT_EQ(cleared.value->kept_files, 3u);  // readme.md, Thumbs.db and the link
  auto kept = cleared.value->kept_folders;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"Albums", "Deep", "Empty", "HasLink", "Linked", "Mixed",
                                            "Pictures", "Stray"}));
  for (const char* gone : {"EURUSD", "GBPUSD", "XAUUSD", "Mixed/2024", "Deep/2024/00/02", "Stray/2024"})
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  for (const char* stays :
       {"notes.txt", "Pictures/holiday.jpg", "Mixed/readme.md", "Deep/2024/00/01/Thumbs.db",
        "Albums/2024/summer/00.fxtick", "Empty", "Stray/old"})
    EXPECT_TRUE(fs::exists(dir / stays)) << stays;
  EXPECT_FALSE(fs::exists(dir / "Deep/2024/00/01/00.fxtick"));
  // A link is foreign: it stays, and the cache files beside it go.
  EXPECT_TRUE(fs::is_symlink(dir / "HasLink/2024/00/01/01.fxtick"));
  EXPECT_FALSE(fs::exists(dir / "HasLink/2024/00/01/00.fxtick"));
  EXPECT_TRUE(fs::exists(outside.path() / "2024/00/01/00.fxtick"));
  EXPECT_TRUE(fs::exists(dir));
}

TEST(CacheClearAll, MissingFolderAndFailures) {
  TempFolder tmp;
  auto missing = clear_cache_dir(tmp.path() / "none");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.value->removed_files, 0u);
  EXPECT_TRUE(missing.value->kept_folders.empty());
  EXPECT_EQ(missing.value->kept_files, 0u);

  write_raw(tmp.path() / "EURUSD/2024/02/05/07.fxtick", counted(0, 0));
  write_raw(tmp.path() / "EURUSD/2024/02/06/07.fxtick", counted(0, 0));
  const auto locked = tmp.path() / "EURUSD/2024/02/05";
  const int code = run_unprivileged(tmp.path(), [&] {
    if (::chmod(locked.c_str(), 0555) != 0) return 1;
    auto cleared = clear_cache_dir(tmp.path());
    ::chmod(locked.c_str(), 0755);
    if (!cleared) return 2;
    // The removal stops at the locked folder: nothing that stayed is counted.
    return cleared.value->removed_files <= 1 ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(locked / "07.fxtick"));

  const int unlisted = run_unprivileged(tmp.path(), [&] {
    if (::chmod(tmp.path().c_str(), 0300) != 0) return 1;
    auto cleared = clear_cache_dir(tmp.path());
    ::chmod(tmp.path().c_str(), 0755);
    return !cleared && cleared.error == "Permission denied (os error 13)" ? 0 : 2;
  });
  EXPECT_EQ(unlisted, 0);
}
