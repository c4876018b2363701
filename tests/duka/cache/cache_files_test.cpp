#include "duka/cache/cache_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using lrv::testing::TempFolder;

namespace {

void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> le32(uint32_t v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

const std::vector<Tick> sample_ticks = {{1.08512, 1.08514, 0, 1.5f, 2.25f},
                                        {1.08511, 1.08515, 3599999, 0.0f, -0.0f},
                                        {-0.5, 1e300, 17, 3.4e38f, 1e-45f}};
const std::vector<M1Bar> sample_bars = {{1.1, 1.2, 1.0, 1.15, 0, 12.5f},
                                        {150.25, 150.5, 150.0, 150.125, 86340000, 0}};

}  // namespace

TEST(CacheFiles, TickFileRoundTripAndExactLayout) {
  TempFolder tmp;
  const auto path = tmp.path() / "EURUSD/2024/00/05/13.fxtick";
  ASSERT_FALSE(write_tick_file(path, sample_ticks));  // creates the missing folders
  EXPECT_EQ(std::filesystem::file_size(path), 4 + 28 * sample_ticks.size());
  auto read = read_tick_file(path);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(*read.value, sample_ticks);
  const auto bytes = encode_tick_file({{1.0, 2.0, 0x01020304, 0.0f, 0.0f}});
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8),
            (std::vector<unsigned char>{1, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(bytes[15], 0x3f);  // bid 1.0 little-endian: ... f0 3f
  EXPECT_EQ(bytes[23], 0x40);  // ask 2.0
}

TEST(CacheFiles, M1DayFileRoundTrip) {
  TempFolder tmp;
  const auto path = tmp.path() / "EURUSD/2024/01/29_min1.lrv1";
  ASSERT_FALSE(write_m1_day_file(path, sample_bars));
  EXPECT_EQ(std::filesystem::file_size(path), 4 + 40 * sample_bars.size());
  auto read = read_m1_day_file(path);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(*read.value, sample_bars);
}

TEST(CacheFiles, EmptyListsMakeFourByteFiles) {
  TempFolder tmp;
  ASSERT_FALSE(write_tick_file(tmp.path() / "a.fxtick", {}));
  ASSERT_FALSE(write_m1_day_file(tmp.path() / "a_min1.lrv1", {}));
  EXPECT_EQ(std::filesystem::file_size(tmp.path() / "a.fxtick"), 4u);
  auto ticks = read_tick_file(tmp.path() / "a.fxtick");
  ASSERT_TRUE(ticks);
  EXPECT_TRUE(ticks.value->empty());
  auto bars = read_m1_day_file(tmp.path() / "a_min1.lrv1");
  ASSERT_TRUE(bars);
  EXPECT_TRUE(bars.value->empty());
}

TEST(CacheFiles, DoubtedFilesTable) {
  // A slot ending at `end`: the mark in the bytes whatever the file's time, the older mark by the
  // time of an empty file; files with records are never doubted.
  const int64_t end = 1'716'825'600;
  std::vector<unsigned char> marked_longer = encode_doubted_file();
  marked_longer.push_back(0);
  std::vector<unsigned char> other_mark = encode_doubted_file();
  other_mark.back() ^= 1;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    int64_t mtime;  // 0: now
    bool doubted;
  };
  const Case cases[] = {
      {"marked", encode_doubted_file(), 0, true},
      {"marked, dated at the slot's start", encode_doubted_file(), end - 3600, true},
      {"empty, dated at the slot's start", le32(0), end - 3600, true},
      {"empty, written a day after", le32(0), end + 86400, false},
      {"empty, now", le32(0), 0, false},
      {"marked and one byte more", marked_longer, 0, false},
      {"another mark", other_mark, 0, false},
      {"ticks, dated at the slot's start", encode_tick_file(sample_ticks), end - 3600, false},
      {"bars", encode_m1_day_file(sample_bars), 0, false},
  };
  TempFolder tmp;
  for (const auto& c : cases) {
    const auto path = tmp.path() / "13.fxtick";
    write_bytes(path, c.bytes);
    if (c.mtime) {
      const timespec times[2] = {{static_cast<time_t>(c.mtime), 0}, {static_cast<time_t>(c.mtime), 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    EXPECT_EQ(doubted_file(path, end), c.doubted) << c.name;
    EXPECT_EQ(doubted_file(path, c.bytes.data(), c.bytes.size(), end), c.doubted) << c.name;
  }
  // The written mark reads as a slot without records in both formats.
  ASSERT_FALSE(write_doubted_empty_file(tmp.path() / "d.fxtick"));
  EXPECT_EQ(std::filesystem::file_size(tmp.path() / "d.fxtick"), doubted_file_size);
  auto ticks = read_tick_file(tmp.path() / "d.fxtick");
  ASSERT_TRUE(ticks) << ticks.error;
  EXPECT_TRUE(ticks.value->empty());
  auto bars = parse_m1_day_file(encode_doubted_file());
  ASSERT_TRUE(bars) << bars.error;
  EXPECT_TRUE(bars.value->empty());
}

TEST(CacheFiles, DamagedFilesTable) {
  TempFolder tmp;
  auto ten_ticks = encode_tick_file(std::vector<Tick>(10, sample_ticks[0]));
  auto claims_thousand = ten_ticks;
  claims_thousand[0] = 0xe8;  // count 1000
  claims_thousand[1] = 0x03;
  auto trailing = encode_tick_file(sample_ticks);
  trailing.insert(trailing.end(), {9, 9, 9, 9, 9});
  auto cut_in_record = encode_tick_file(sample_ticks);
  cut_in_record.resize(cut_in_record.size() - 3);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::optional<std::size_t> records;  // none: refused as short
  };
  const Case cases[] = {
      {"no bytes", {}, std::nullopt},
      {"three bytes", {0, 0, 0}, std::nullopt},
      {"count only, zero", le32(0), 0},
      {"count 1000, ten records", claims_thousand, std::nullopt},
      {"count 4294967295 in 4 bytes", le32(0xffffffff), std::nullopt},
      {"ends inside a record", cut_in_record, std::nullopt},
      {"five bytes after the records", trailing, 3},
  };
  std::vector<unsigned char> buffer;  // one buffer for every case, as a walk over many files keeps it
  for (const auto& c : cases) {
    const auto path = tmp.path() / "t.fxtick";
    write_bytes(path, c.bytes);
    auto read = read_tick_file(path);
    auto records = read_tick_records(path, buffer);
    if (c.records) {
      ASSERT_TRUE(read) << c.name << ": " << read.error;
      EXPECT_EQ(read.value->size(), *c.records) << c.name;
      ASSERT_TRUE(records) << c.name << ": " << records.error;
      ASSERT_EQ(records.value->size(), *c.records) << c.name;
      for (std::size_t i = 0; i < *c.records; ++i) {
        EXPECT_EQ(records.value->ms(i), (*read.value)[i].ms) << c.name;
        EXPECT_EQ(records.value->bid(i), (*read.value)[i].bid) << c.name;
      }
    } else {
      EXPECT_FALSE(read) << c.name;
      EXPECT_EQ(read.error, "failed to fill whole buffer") << c.name;
      EXPECT_FALSE(records) << c.name;
      EXPECT_EQ(records.error, "failed to fill whole buffer") << c.name;
    }
  }
  auto bars = parse_m1_day_file(le32(2));
  EXPECT_EQ(bars.error, "failed to fill whole buffer");
}

TEST(CacheFiles, MissingFileAnswersTheSystemText) {
  TempFolder tmp;
  auto read = read_tick_file(tmp.path() / "none.fxtick");
  EXPECT_EQ(read.error, "No such file or directory (os error 2)");
  auto dir = read_m1_day_file(tmp.path());
  EXPECT_EQ(dir.error, "Is a directory (os error 21)");
  std::vector<unsigned char> buffer;
  EXPECT_EQ(read_tick_records(tmp.path() / "none.fxtick", buffer).error,
            "No such file or directory (os error 2)");
  EXPECT_EQ(read_tick_records(tmp.path(), buffer).error, "Is a directory (os error 21)");
  // A pipe is refused at once rather than waited on for a writer.
  ASSERT_EQ(::mkfifo((tmp.path() / "pipe.fxtick").c_str(), 0600), 0);
  EXPECT_EQ(read_tick_records(tmp.path() / "pipe.fxtick", buffer).error, "Invalid argument (os error 22)");
}

TEST(CacheFiles, ReplacingLeavesNoTemporaryBehind) {
  TempFolder tmp;
  const auto folder = tmp.path() / "EURUSD/2024/00/05";
  const auto path = folder / "13.fxtick";
  ASSERT_FALSE(write_tick_file(path, sample_ticks));
  ASSERT_FALSE(write_tick_file(path, {sample_ticks[0]}));
  EXPECT_EQ(std::filesystem::file_size(path), 32u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            1);
}

TEST(CacheFiles, AWriteThatFailsMidwayKeepsTheOldFile) {
  TempFolder tmp;
  const auto path = tmp.path() / "13.fxtick";
  ASSERT_FALSE(write_tick_file(path, {sample_ticks[0]}));
  // A file size limit makes the write of the longer file fail part way.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 40;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto failed = write_tick_file(path, sample_ticks);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, "File too large (os error 27)");
  EXPECT_EQ(std::filesystem::file_size(path), 32u);
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator()),
      1);
}

TEST(CacheFiles, ParentThatIsAFileFailsWithTheSystemText) {
  TempFolder tmp;
  write_bytes(tmp.path() / "EURUSD", {1});
  auto failed = write_tick_file(tmp.path() / "EURUSD/2024/00/01/00.fxtick", {});
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, "Not a directory (os error 20)");
}

TEST(CacheFiles, AFailedRenameLeavesNoTemporaryBehind) {
  TempFolder tmp;
  const auto path = tmp.path() / "EURUSD/2024/00/05/13.fxtick";
  std::filesystem::create_directories(path / "inner");
  auto failed = write_tick_file(path, sample_ticks);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, "Is a directory (os error 21)");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}
