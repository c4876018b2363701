#include "duka/cache/cache_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "duka/cache/cache_files.h"
#include "tests/duka/maintenance_fixtures.h"
#include "tests/history/file_opens.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using lrv::duka::testing::counted;
using lrv::duka::testing::run_unprivileged;
using lrv::duka::testing::utc;
using lrv::duka::testing::write_raw;
using lrv::testing::TempFolder;

namespace fs = std::filesystem;

TEST(CacheCheck, ValidityOfFileImages) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    bool m1;
    bool valid;
  };
  const Case cases[] = {
      {"empty", {}, false, false},
      {"1 byte", {0}, false, false},
      {"3 bytes", {0, 0, 0}, true, false},
      {"count 0", counted(0, 0), false, true},
      {"m1 count 0", counted(0, 0), true, true},
      {"count 2, 60 bytes", counted(2, 56), false, true},
      {"count 2, 61 bytes", counted(2, 57), false, false},
      {"count 2, 59 bytes", counted(2, 55), false, false},
      {"m1 count 1, 44 bytes", counted(1, 40), true, true},
      {"m1 count 1, 43 bytes", counted(1, 39), true, false},
      {"tick image read as m1", counted(1, 28), true, false},
      {"largest count in 4 bytes", counted(0xffffffffu, 0), false, false},
      {"count 0 with trailing bytes", counted(0, 5), false, false},
      {"count 0 with 8 trailing bytes", counted(0, 8), false, false},
      {"doubted ticks", encode_doubted_file(), false, true},
      {"doubted m1", encode_doubted_file(), true, true},
      {"written ticks", encode_tick_file({Tick{1.1, 1.2, 5, 1, 2}}), false, true},
      {"written bars", encode_m1_day_file({M1Bar{1, 2, 0.5, 1.5, 60000, 3}}), true, true},
  };
  TempFolder tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = tmp.path() / "file";
    write_raw(path, c.bytes);
    EXPECT_EQ(cache_file_is_valid(path, c.m1), c.valid);
  }
  EXPECT_FALSE(cache_file_is_valid(tmp.path() / "missing", false));
  EXPECT_FALSE(cache_file_is_valid(tmp.path(), false));
}

TEST(CacheCheck, FindsRemovesAndDatesBrokenFilesOfEachKind) {
  TempFolder tmp;
  const auto sym = tmp.path() / "EURUSD";
  write_raw(sym / "2024/02/15/07.fxtick", counted(2, 57));
  write_raw(sym / "2024/02/15/08.fxtick", counted(0, 0));
  write_raw(sym / "2024/02/15/09.fxtick", counted(1, 28));
  write_raw(sym / "2024/00/31_min1.lrv1", {1, 0});
  write_raw(sym / "2024/00/30_min1.lrv1", counted(1, 40));
  auto check = check_cache_dir(tmp.path(), std::nullopt);
  ASSERT_TRUE(check) << check.error;
  EXPECT_EQ(check.value->checked, 5u);
  ASSERT_EQ(check.value->broken.size(), 2u);
  for (const auto& b : check.value->broken) {
    EXPECT_EQ(b.feed, "EURUSD");
    EXPECT_TRUE(b.removed);
    if (b.kind == "ticks")
      EXPECT_EQ(b.start_unix, utc(2024, 3, 15, 7));
    else
      EXPECT_EQ(b.start_unix, utc(2024, 1, 31));
  }
  EXPECT_NE(check.value->broken[0].kind, check.value->broken[1].kind);
  EXPECT_FALSE(fs::exists(sym / "2024/02/15/07.fxtick"));
  EXPECT_FALSE(fs::exists(sym / "2024/00/31_min1.lrv1"));
  EXPECT_TRUE(fs::exists(sym / "2024/02/15/08.fxtick"));
  EXPECT_TRUE(fs::exists(sym / "2024/00/30_min1.lrv1"));
}

TEST(CacheCheck, NamesDoubtedSlotsOfEachKindAndKeepsThemReadingEachFileOnce) {
  TempFolder tmp;
  const auto sym = tmp.path() / "EURUSD";
  write_raw(sym / "2024/11/30/13.fxtick", encode_doubted_file());
  write_raw(sym / "2024/11/30/14.fxtick", counted(0, 0));
  write_raw(sym / "2024/11/30/15.fxtick", counted(1, 28));
  write_raw(sym / "2024/11/31_min1.lrv1", encode_doubted_file());
  // The older mark: an empty file dated at its slot's start.
  const auto dated = sym / "2024/11/30/16.fxtick";
  write_raw(dated, counted(0, 0));
  const timespec times[2] = {{static_cast<time_t>(utc(2024, 12, 30, 16)), 0},
                             {static_cast<time_t>(utc(2024, 12, 30, 16)), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dated.c_str(), times, 0), 0);
  lrv::history::testing::FileOpens opens(tmp.path());
  auto check = check_cache_dir(tmp.path(), std::nullopt);
  const auto counted_opens = opens.stop();
  ASSERT_TRUE(check) << check.error;
  // Each file is read once, a doubted one too.
  ASSERT_FALSE(opens.overflowed());
  EXPECT_EQ(counted_opens.size(), 5u);
  for (const auto& [file, n] : counted_opens) EXPECT_EQ(n, 1) << file;
  EXPECT_EQ(check.value->checked, 5u);
  EXPECT_TRUE(check.value->broken.empty());
  std::vector<std::pair<std::string, int64_t>> doubted;
  for (const auto& d : check.value->doubted) {
    EXPECT_EQ(d.feed, "EURUSD");
    doubted.emplace_back(d.kind, d.start_unix);
  }
  std::sort(doubted.begin(), doubted.end());
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {"m1", utc(2024, 12, 31)}, {"ticks", utc(2024, 12, 30, 13)}, {"ticks", utc(2024, 12, 30, 16)}};
  EXPECT_EQ(doubted, expected);
  EXPECT_TRUE(fs::exists(sym / "2024/11/30/13.fxtick"));
  EXPECT_TRUE(fs::exists(sym / "2024/11/31_min1.lrv1"));
}

TEST(CacheCheck, NameRulesOfTheWalk) {
  struct Case {
    const char* relative;  // under the symbol folder, holding a broken file
    bool examined;
    int64_t start;
  };
  const Case cases[] = {
      {"2024/00/00_min1.lrv1", false, 0},
      {"2024/00/05_x_min1.lrv1", false, 0},
      {"2024/00/5_min1.lrv1", false, 0},
      {"2024/00/05_min1.lrv1", true, utc(2024, 1, 5)},
      {"2024/00/+7_min1.lrv1", false, 0},
      {"2024/00/x_min1.lrv1", false, 0},
      {"2024/00/_min1.lrv1", false, 0},
      {"2024/00/05/24.fxtick", false, 0},
      {"2024/00/05/23.fxtick", true, utc(2024, 1, 5, 23)},
      {"2024/00/05/.fxtick", false, 0},
      {"2024/00/05/1.fxtick", false, 0},
      {"2024/00/05/01.fxtick", true, utc(2024, 1, 5, 1)},
      {"2024/00/05/01.FXTICK", false, 0},
      {"2024/00/00/03.fxtick", false, 0},
      {"2024/00/31/03.fxtick", true, utc(2024, 1, 31, 3)},
      {"2024/00/32/03.fxtick", false, 0},
      {"2024/01/30/03.fxtick", false, 0},
      {"2024/00/5/03.fxtick", false, 0},
      {"2024/+01/05/03.fxtick", false, 0},
      {"2024/1/05/03.fxtick", false, 0},
      {"02024/00/05/03.fxtick", false, 0},
      {"+2024/00/05/03.fxtick", false, 0},
      {"2024/11/05/03.fxtick", true, utc(2024, 12, 5, 3)},
      {"2024/12/05/03.fxtick", false, 0},
      {"2003/00/01/00.fxtick", true, utc(2003, 1, 1)},
      {"2002/11/31/23.fxtick", false, 0},
      {"99999/00/01/00.fxtick", false, 0},
      {"2024/00/05/02.fxtick.bak", false, 0},
      {"2024/x1/05/02.fxtick", false, 0},
      {"y2024/00/05/02.fxtick", false, 0},
      {"-001/00/01/00.fxtick", false, 0},
      {"2024/11/31_min1.lrv1", true, utc(2024, 12, 31)},
      {"2024/00/05/02/03.fxtick", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    TempFolder tmp;
    write_raw(tmp.path() / "SYM" / c.relative, {9});
    auto check = check_cache_dir(tmp.path(), std::nullopt);
    ASSERT_TRUE(check) << check.error;
    EXPECT_EQ(check.value->checked, c.examined ? 1u : 0u);
    ASSERT_EQ(check.value->broken.size(), c.examined ? 1u : 0u);
    if (c.examined) {
      EXPECT_EQ(check.value->broken[0].start_unix, c.start);
    }
    EXPECT_EQ(fs::exists(tmp.path() / "SYM" / c.relative), !c.examined);
  }
}

TEST(CacheCheck, OnlyFeedIsExactAndWalkOrderIsKept) {
  TempFolder tmp;
  write_raw(tmp.path() / "EURUSD/2024/00/05/01.fxtick", {1});
  write_raw(tmp.path() / "GBPUSD/2024/00/05/01.fxtick", {1});
  write_raw(tmp.path() / "plain.txt", {1});
  auto other_case = check_cache_dir(tmp.path(), std::string("eurusd"));
  ASSERT_TRUE(other_case);
  EXPECT_EQ(other_case.value->checked, 0u);
  EXPECT_TRUE(other_case.value->broken.empty());
  auto one = check_cache_dir(tmp.path(), std::string("EURUSD"));
  ASSERT_TRUE(one);
  ASSERT_EQ(one.value->broken.size(), 1u);
  EXPECT_EQ(one.value->broken[0].feed, "EURUSD");
  EXPECT_TRUE(fs::exists(tmp.path() / "GBPUSD/2024/00/05/01.fxtick"));

  auto missing = check_cache_dir(tmp.path() / "none", std::nullopt);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.value->checked, 0u);
}

TEST(CacheCheck, LinksAreNeitherFollowedNorExamined) {
  TempFolder tmp;
  const auto outside = tmp.path() / "outside";
  write_raw(outside / "2024/00/05/01.fxtick", {1});
  write_raw(outside / "lone.fxtick", {1});
  const auto cache = tmp.path() / "cache";
  fs::create_directories(cache / "LINKED/2024/00/05");
  fs::create_directory_symlink(outside, cache / "FEED");
  fs::create_directory_symlink(outside / "2024", cache / "LINKED/2023");
  fs::create_symlink(outside / "lone.fxtick", cache / "LINKED/2024/00/05/02.fxtick");
  auto check = check_cache_dir(cache, std::nullopt);
  ASSERT_TRUE(check) << check.error;
  // The link at an hour file's name is no cache file: named as not removed, and left.
  EXPECT_EQ(check.value->checked, 1u);
  ASSERT_EQ(check.value->broken.size(), 1u);
  EXPECT_EQ(check.value->broken[0].feed, "LINKED");
  EXPECT_EQ(check.value->broken[0].start_unix, utc(2024, 1, 5, 2));
  EXPECT_FALSE(check.value->broken[0].removed);
  EXPECT_TRUE(fs::exists(outside / "2024/00/05/01.fxtick"));
  EXPECT_TRUE(fs::exists(outside / "lone.fxtick"));
  EXPECT_TRUE(fs::is_symlink(cache / "LINKED/2024/00/05/02.fxtick"));
  // The cache folder the user chose may itself be a link.
  fs::create_directory_symlink(outside, tmp.path() / "chosen");
  auto through = check_cache_dir(tmp.path() / "chosen", std::nullopt);
  ASSERT_TRUE(through) << through.error;
  EXPECT_EQ(through.value->checked, 0u);
  write_raw(cache / "REAL/2024/00/05/01.fxtick", {1});
  fs::create_directory_symlink(cache, tmp.path() / "chosen-cache");
  auto real = check_cache_dir(tmp.path() / "chosen-cache", std::nullopt);
  ASSERT_TRUE(real) << real.error;
  EXPECT_EQ(real.value->checked, 2u);
  EXPECT_FALSE(fs::exists(cache / "REAL/2024/00/05/01.fxtick"));
}

TEST(CacheCheck, OnlyPlainFilesAreExamined) {
  TempFolder tmp;
  const auto month = tmp.path() / "EURUSD/2024/00";
  write_raw(month / "05/01.fxtick", {1});
  // Reading a FIFO would wait for a writer for ever.
  ASSERT_EQ(::mkfifo((month / "05/03.fxtick").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((month / "07_min1.lrv1").c_str(), 0600), 0);
  auto check = check_cache_dir(tmp.path(), std::nullopt);
  ASSERT_TRUE(check) << check.error;
  // The FIFOs at cache file names are named as not removed, never read.
  EXPECT_EQ(check.value->checked, 3u);
  std::map<int64_t, bool> removed;
  for (const auto& b : check.value->broken) removed[b.start_unix] = b.removed;
  EXPECT_EQ(removed, (std::map<int64_t, bool>{
                         {utc(2024, 1, 5, 1), true}, {utc(2024, 1, 5, 3), false}, {utc(2024, 1, 7), false}}));
  for (const char* stays : {"05/03.fxtick", "07_min1.lrv1"}) EXPECT_TRUE(fs::exists(month / stays)) << stays;
}

TEST(CacheCheck, StrayFilesAndForeignFoldersAreSkippedAndKept) {
  TempFolder tmp;
  write_raw(tmp.path() / "EURUSD/2024/00/05/01.fxtick", {1});
  struct Case {
    const char* symbol;
    const char* extra;
    bool folder;
  };
  // Folders whose names are no year, month or day of the cache, at every depth, some holding
  // look-alike files: none hides the symbol's cache files, and none is looked into.
  const Case cases[] = {{"NOTES", "notes.txt", false},
                        {"KDE", ".directory", false},
                        {"DEEP", "2024/00/05/Thumbs.db", false},
                        {"MONTHLY", "2024/00/x.txt", false},
                        {"MONTHLESS", "2024/x", true},
                        {"NAMED", "2024/00/05/02.fxtick", true},
                        {"OLD", "old", true},
                        {"THUMBS", ".thumbnails/2024/00/05/01.fxtick", false},
                        {"MAC", "__MACOSX/2024/00/05/01.fxtick", false},
                        {"COPY", "2024/00/02 (copy)/01.fxtick", false},
                        {"FAR", "99999/00/05/01.fxtick", false},
                        {"MONTH12", "2024/12/05/01.fxtick", false},
                        {"DAY32", "2024/00/32/01.fxtick", false}};
  for (const Case& c : cases) {
    const auto folder = tmp.path() / c.symbol;
    write_raw(folder / "2024/00/05/01.fxtick", {1});
    write_raw(folder / "2024/00/06_min1.lrv1", {1});
    if (c.folder)
      fs::create_directories(folder / c.extra);
    else
      write_raw(folder / c.extra, {1});
  }
  fs::create_directories(tmp.path() / "EMPTY");
  const uint64_t symbols = std::size(cases);
  auto check = check_cache_dir(tmp.path(), std::nullopt);
  ASSERT_TRUE(check) << check.error;
  // NAMED's folder stands at an hour file's name: named, not looked into.
  EXPECT_EQ(check.value->checked, 2u + symbols * 2u);
  EXPECT_EQ(check.value->broken.size(), 2u + symbols * 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_FALSE(fs::exists(tmp.path() / c.symbol / "2024/00/05/01.fxtick"));
    EXPECT_FALSE(fs::exists(tmp.path() / c.symbol / "2024/00/06_min1.lrv1"));
    EXPECT_TRUE(fs::exists(tmp.path() / c.symbol / c.extra));
  }
  write_raw(tmp.path() / "MONTHLESS/2024/00/05/01.fxtick", {1});
  auto named = check_cache_dir(tmp.path(), std::string("MONTHLESS"));
  ASSERT_TRUE(named) << named.error;
  EXPECT_EQ(named.value->checked, 1u);
}

TEST(CacheCheck, AnUnlistableFolderFailsWithTheSystemText) {
  TempFolder tmp;
  const auto cache = tmp.path() / "cache";
  write_raw(cache / "EURUSD/2024/00/05/01.fxtick", counted(0, 0));
  const int code = run_unprivileged(tmp.path(), [&] {
    if (::chmod(cache.c_str(), 0300) != 0) return 1;
    auto check = check_cache_dir(cache, std::nullopt);
    ::chmod(cache.c_str(), 0755);
    if (check) return 2;
    return check.error == "Permission denied (os error 13)" ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
}

TEST(CacheCheck, AFileThatCannotBeDeletedIsListedAsNotRemoved) {
  TempFolder tmp;
  const auto day = tmp.path() / "EURUSD/2024/00/05";
  write_raw(day / "01.fxtick", {1, 2});
  write_raw(tmp.path() / "EURUSD/2024/00/06/01.fxtick", {1, 2});
  const int code = run_unprivileged(tmp.path(), [&] {
    if (::chmod(day.c_str(), 0555) != 0) return 1;
    auto check = check_cache_dir(tmp.path(), std::nullopt);
    ::chmod(day.c_str(), 0755);
    if (!check || check.value->checked != 2 || check.value->broken.size() != 2) return 2;
    int found = 0;
    for (const auto& b : check.value->broken) {
      if (b.start_unix == utc(2024, 1, 5, 1) && !b.removed) found |= 1;
      if (b.start_unix == utc(2024, 1, 6, 1) && b.removed) found |= 2;
    }
    return found == 3 ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(day / "01.fxtick"));
  EXPECT_FALSE(fs::exists(tmp.path() / "EURUSD/2024/00/06/01.fxtick"));
}

TEST(CacheCheck, ACacheFolderThatIsAFileFailsWithTheSystemTextAndAMissingOneAnswersNothing) {
  TempFolder tmp;
  write_raw(tmp.path() / "cache", {1, 2, 3});
  auto check = check_cache_dir(tmp.path() / "cache", std::nullopt);
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error, "Not a directory (os error 20)");
  auto missing = check_cache_dir(tmp.path() / "absent", std::nullopt);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.value->checked, 0u);
  EXPECT_TRUE(missing.value->broken.empty());
}

TEST(CacheCheck, ABrokenFileIsGoneWhenDeletedOrVanishedAndStaysWhenItCannotBeDeleted) {
  TempFolder tmp;
  const auto day = tmp.path() / "EURUSD/2024/00/05";
  write_raw(day / "01.fxtick", {1, 2});
  write_raw(day / "02.fxtick", {1, 2});
  EXPECT_TRUE(remove_broken_file(day / "01.fxtick"));
  EXPECT_FALSE(fs::exists(day / "01.fxtick"));
  // listed, then removed by someone else before the check came to it
  EXPECT_TRUE(remove_broken_file(day / "01.fxtick"));
  const int code = run_unprivileged(tmp.path(), [&] {
    if (::chmod(day.c_str(), 0555) != 0) return 1;
    const bool removed = remove_broken_file(day / "02.fxtick");
    ::chmod(day.c_str(), 0755);
    return removed ? 2 : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(day / "02.fxtick"));
}
