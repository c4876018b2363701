#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_scan.h"
#include "duka/cache/coverage.h"
#include "duka/cache/folder_sizes.h"
#include "duka/folder_listing.h"
#include "duka/number_names.h"
#include "tests/duka/utc_time.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using lrv::testing::TempFolder;

namespace {

void file(const std::filesystem::path& path, std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

}  // namespace

TEST(NumberNames, Table) {
  struct Case {
    const char* text;
    std::optional<int32_t> year;
    std::optional<uint32_t> other;
  };
  const Case cases[] = {
      {"2024", 2024, 2024u},
      {"00", 0, 0u},
      {"+7", 7, 7u},
      {"-1", -1, std::nullopt},
      {"2147483647", 2147483647, 2147483647u},
      {"2147483648", std::nullopt, 2147483648u},
      {"-2147483648", INT32_MIN, std::nullopt},
      {"4294967295", std::nullopt, 4294967295u},
      {"4294967296", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"0x1", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signed_name_number(c.text), c.year) << c.text;
    EXPECT_EQ(unsigned_name_number(c.text), c.other) << c.text;
  }
}

TEST(Coverage, CountsFilesDataAndTimes) {
  TempFolder cache;
  const auto sym = cache.path() / "EURUSD";
  file(sym / "2024/00/05/13.fxtick", 32);
  file(sym / "2024/00/05/14.fxtick", 4);
  file(sym / "2024/01/29/00.fxtick", 60);
  file(sym / "2024/01/29/24.fxtick", 5);    // hour 24 is the next day's 00:00
  file(sym / "2024/00/05/.fxtick", 100);    // no stem: ignored
  file(sym / "2024/00/05/note.txt", 100);   // other names: ignored
  file(sym / "2024/00/05_min1.lrv1", 400);  // the other kind
  file(sym / "notes/00/05/13.fxtick", 50);  // not a year
  auto c = cache_coverage(cache.path(), "EURUSD", "ticks");
  ASSERT_TRUE(c) << c.error;
  EXPECT_EQ(c.value->hours_cached, 4u);
  EXPECT_EQ(c.value->hours_with_data, 3u);
  EXPECT_EQ(c.value->bytes_on_disk, 101u);
  EXPECT_EQ(c.value->first_unix, utc(2024, 1, 5, 13));
  EXPECT_EQ(c.value->last_unix, utc(2024, 3, 1));
}

TEST(Coverage, DayFilesForTheKindM1Only) {
  TempFolder cache;
  const auto sym = cache.path() / "EURUSD";
  file(sym / "2024/01/29_min1.lrv1", 44);
  file(sym / "2024/02/00_min1.lrv1", 84);  // day 0: the last day of the month before
  file(sym / "2024/02/_min1.lrv1", 84);
  file(sym / "2024/02/01/13.fxtick", 32);
  auto m1 = cache_coverage(cache.path(), "EURUSD", "m1");
  ASSERT_TRUE(m1) << m1.error;
  EXPECT_EQ(m1.value->hours_cached, 2u);
  EXPECT_EQ(m1.value->bytes_on_disk, 128u);
  EXPECT_EQ(m1.value->first_unix, utc(2024, 2, 29));
  EXPECT_EQ(m1.value->last_unix, utc(2024, 2, 29));
  auto upper = cache_coverage(cache.path(), "EURUSD", "M1");  // counts hour tick files
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper.value->hours_cached, 1u);
  EXPECT_EQ(upper.value->first_unix, utc(2024, 3, 1, 13));
}

TEST(Coverage, OnlyEmptyFilesHaveNoTimes) {
  TempFolder cache;
  for (int h = 0; h < 5; ++h) file(cache.path() / "X/2023/11/31" / (std::to_string(h) + ".fxtick"), 4);
  auto c = cache_coverage(cache.path(), "X", "ticks");
  ASSERT_TRUE(c);
  EXPECT_EQ(c.value->hours_cached, 5u);
  EXPECT_EQ(c.value->hours_with_data, 0u);
  EXPECT_EQ(c.value->bytes_on_disk, 20u);
  EXPECT_FALSE(c.value->first_unix);
  EXPECT_FALSE(c.value->last_unix);
}

TEST(Coverage, CountsTheDoubtedSlotsFilesApart) {
  TempFolder cache;
  const auto day = cache.path() / "X/2023/11/31";
  file(day / "0.fxtick", 4);
  file(day / "1.fxtick", doubted_file_size);
  file(day / "2.fxtick", doubted_file_size);
  file(day / "3.fxtick", 4 + tick_record_size);
  auto c = cache_coverage(cache.path(), "X", "ticks");
  ASSERT_TRUE(c);
  EXPECT_EQ(c.value->hours_cached, 4u);
  EXPECT_EQ(c.value->hours_with_data, 1u);
  EXPECT_EQ(c.value->hours_doubted, 2u);
  EXPECT_EQ(c.value->bytes_on_disk, 4 + 2 * doubted_file_size + 4 + tick_record_size);
}

TEST(Coverage, MissingFolderIsZerosAndAYearFileFails) {
  TempFolder cache;
  auto none = cache_coverage(cache.path(), "NOPE", "ticks");
  ASSERT_TRUE(none);
  EXPECT_EQ(none.value->hours_cached, 0u);
  EXPECT_FALSE(none.value->first_unix);
  file(cache.path() / "EURUSD/2024", 10);
  auto bad = cache_coverage(cache.path(), "EURUSD", "ticks");
  EXPECT_EQ(bad.error, "Not a directory (os error 20)");
  EXPECT_EQ(cache_coverage(cache.path(), "../EURUSD", "ticks").error, "invalid symbol: contains \"/\"");
}

TEST(Coverage, LinksAreNotFollowed) {
  TempFolder cache, elsewhere;
  file(elsewhere.path() / "2024/00/05/13.fxtick", 32);
  std::filesystem::create_directory_symlink(elsewhere.path(), cache.path() / "LINKED");
  std::filesystem::create_directories(cache.path() / "EURUSD");
  std::filesystem::create_directory_symlink(elsewhere.path() / "2024", cache.path() / "EURUSD/2024");
  auto linked = cache_coverage(cache.path(), "LINKED", "ticks");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked.value->hours_cached, 0u);
  auto inner = cache_coverage(cache.path(), "EURUSD", "ticks");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner.value->hours_cached, 0u);
  EXPECT_EQ(dir_size(cache.path() / "EURUSD"),
            std::filesystem::read_symlink(cache.path() / "EURUSD/2024").string().size());
}

TEST(Scan, SymbolsLargestFirstWithTotals) {
  TempFolder cache;
  file(cache.path() / "AAA/2024/00/05/13.fxtick", 100);
  file(cache.path() / "AAA/2024/00/05/other.bin", 7);
  file(cache.path() / "BBB/2024/00/05_min1.lrv1", 300);
  file(cache.path() / "BBB/2024/00/.fxtick", 1);    // no hour file: foreign, as a clear keeps it
  file(cache.path() / "CCC/readme.txt", 1000);      // no cache files: left out
  file(cache.path() / "DDD/x/y/z/01.fxtick", 107);  // no year folder: no instrument
  file(cache.path() / "loose.fxtick", 50);          // files in the cache folder are not symbols
  auto scan = scan_cache_dir(cache.path());
  ASSERT_TRUE(scan) << scan.error;
  ASSERT_EQ(scan.value->symbols.size(), 2u);
  EXPECT_EQ(scan.value->symbols[0].feed, "BBB");
  EXPECT_EQ(scan.value->symbols[0].m1_files, 1u);
  EXPECT_EQ(scan.value->symbols[0].tick_files, 0u);
  EXPECT_EQ(scan.value->symbols[0].bytes, 300u);
  // The bytes are those of the cache files, which a clear frees.
  EXPECT_EQ(scan.value->symbols[1].feed, "AAA");
  EXPECT_EQ(scan.value->symbols[1].bytes, 100u);
  EXPECT_EQ(scan.value->total_bytes, 400u);
  EXPECT_EQ(cache_total_size(cache.path()), 1565u);
  auto missing = scan_cache_dir(cache.path() / "none");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing.value->symbols.empty());
  EXPECT_EQ(missing.value->total_bytes, 0u);
  EXPECT_EQ(cache_total_size(cache.path() / "none"), 0u);
}

TEST(Scan, EqualSizesKeepTheListingOrder) {
  TempFolder cache;
  for (const char* s : {"S1", "S2", "S3", "S4"}) file(cache.path() / s / "2024/00/01/00.fxtick", 32);
  auto scan = scan_cache_dir(cache.path());
  ASSERT_TRUE(scan);
  auto listing = list_folder(cache.path());
  std::vector<std::string> expected, got;
  for (const auto& e : *listing.value) expected.push_back(e.name);
  for (const auto& e : scan.value->symbols) got.push_back(e.feed);
  EXPECT_EQ(got, expected);
}

TEST(FolderSizes, CountFilesAndSizes) {
  TempFolder tree;
  file(tree.path() / "a", 1);
  file(tree.path() / "b", 2);
  file(tree.path() / "sub/c", 3);
  file(tree.path() / "sub/d", 4);
  file(tree.path() / "sub/deeper/e", 5);
  std::filesystem::create_directories(tree.path() / "empty/inner");
  EXPECT_EQ(count_files(tree.path()), 5u);
  EXPECT_EQ(dir_size(tree.path()), 15u);
  EXPECT_EQ(count_files(tree.path() / "none"), 0u);
  EXPECT_EQ(dir_size(tree.path() / "none"), 0u);
  // A link back to an ancestor is counted as one entry, not walked.
  std::filesystem::create_directory_symlink(tree.path(), tree.path() / "sub/loop");
  EXPECT_EQ(count_files(tree.path()), 6u);
}
