/*
 * Checks the text file helpers against real files in a temporary folder: reading as UTF-16 or by
 * detected encoding, reading the tail of a growing file, and writing UTF-16LE with a mark. The put
 * helper lays down exact bytes and bytes_of reads them back, so encodings are compared byte by
 * byte. Other tests call the codec directly for broken UTF-8, white space and the round trip. The
 * size-limit test changes state of the whole process and has to put it back before it asserts.
 */
#include "lib/text_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "lib/text_codec.h"
#include "tests/support/temp_folder.h"

using lrv::read_text_auto;
using lrv::read_utf16_text;
using lrv::testing::TempFolder;

namespace {

// The unnamed stream is destroyed at the end of its statement, so the bytes are flushed and the
// file is closed before the path is returned.
std::string put(const TempFolder& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::optional<std::string> none;

}  // namespace

// The two readers part where no mark leads the file: read_utf16_text still takes the bytes as
// UTF-16, while read_text_auto takes them as UTF-8. So A 00 B 00 is "AB" to the first and four
// unchanged bytes to the second.
TEST(TextFiles, BothReaders) {
  TempFolder dir;
  using B = std::string;
  struct Case {
    std::string bytes;
    bool as_utf16;  // whether read_utf16_text is checked too
    std::optional<std::string> utf16;
    std::optional<std::string> automatic;
  };
  // Explicit lengths keep the zero bytes inside the strings. A last odd byte is dropped in UTF-16,
  // a lone surrogate refuses the whole file, and bad UTF-8 is replaced instead. A mark is no white
  // space: behind a leading space it is not at the start, so it stays in the text as U+FEFF.
  const std::vector<Case> cases = {
      {B("\xFF\xFE"
         "A\0\n\0",
         6),
       true, "A", "A"},
      {B("A\0B\0", 4), true, "AB", B("A\0B\0", 4)},
      {B("\xFF\xFE"
         "A\0B",
         5),
       true, "A", "A"},
      {B("A\0B", 3), true, "A", B("A\0B", 3)},
      {B("\xFF\xFE\x00\xD8"
         "A\0",
         6),
       true, none, none},
      {B("\xFF\xFE"
         "A\0\x00\xDC",
         6),
       true, none, none},
      {B("\xFF\xFE\x3D\xD8\x00\xDE", 6), true, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {B("\xFF\xFE\xFF\xFE"
         "A\0",
         6),
       true, "A",
       "\xEF\xBB\xBF"
       "A"},
      {B(" \0\r\0\xFF\xFE"
         "A\0\t\0",
         10),
       true,
       "\xEF\xBB\xBF"
       "A",
       B("\0\r\0\xEF\xBF\xBD\xEF\xBF\xBD"
         "A\0\t\0",
         13)},
      {"\xE9", true, "", "\xEF\xBF\xBD"},
      {"", true, "", ""},
      {"\xEF\xBB\xBFtext\r\n", false, none, "\xEF\xBB\xBFtext"},
      {"caf\xE9 \xC3\xA9 \xF0\x9F\x98", false, none, "caf\xEF\xBF\xBD \xC3\xA9 \xEF\xBF\xBD"},
      {" \t\r\n a \t b \r\n", false, none, "a \t b"},
      {"\xC2\xA0\xE2\x80\x83x\xE3\x80\x80", false, none, "x"},
      {"\xEF\xBB\xBF", false, none, "\xEF\xBB\xBF"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new file name for each case, so no case reads bytes another one left.
    std::string path = put(dir, std::string("f").append(std::to_string(i)), cases[i].bytes);
    if (cases[i].as_utf16) {
      EXPECT_EQ(read_utf16_text(path, 100), cases[i].utf16) << i;
    }
    EXPECT_EQ(read_text_auto(path, 100), cases[i].automatic) << i;
  }
  EXPECT_EQ(read_utf16_text(dir / "absent", 100), none);
  EXPECT_EQ(read_text_auto(dir / "absent", 100), none);
  // A folder can be named but is no regular file, so it reads as nothing.
  EXPECT_EQ(read_text_auto(dir.path(), 100), none);
}

TEST(TextFiles, ReadersTakeOnlyRegularFilesWithinTheirBound) {
  TempFolder dir;
  std::string fifo = dir / "proposed_backtest.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a reader that waits for one.
  EXPECT_EQ(lrv::read_regular_file(fifo, 100), none);
  EXPECT_EQ(read_text_auto(fifo, 100), none);
  EXPECT_FALSE(lrv::read_file_tail(fifo, 0, 100).has_value());

  std::string file = put(dir, "a.txt", "12345");
  // The bound is inclusive: five bytes pass a bound of 5, while a bound of 4 gives nothing rather
  // than the first four bytes.
  EXPECT_EQ(lrv::read_regular_file(file, 5), "12345");
  EXPECT_EQ(lrv::read_regular_file(file, 4), none);
  std::string link = dir / "link.txt";
  // Links are followed unless the caller passes Links::refuse, so the same path gives the text
  // once and nothing after.
  std::filesystem::create_symlink(file, link);
  EXPECT_EQ(lrv::read_regular_file(link, 5), "12345");
  EXPECT_EQ(lrv::read_regular_file(link, 5, lrv::Links::refuse), none);
  EXPECT_EQ(read_utf16_text(link, 5, lrv::Links::refuse), none);
  EXPECT_FALSE(lrv::read_file_tail(link, 0, 5, lrv::Links::refuse).has_value());
}

// An offset equal to the size gives an empty tail that starts there. An offset past the size, 11
// of 10, starts again from 0. When more than max bytes remain, the last ones win: from 2 with max
// 3 the start moves to 10 - 3 = 7 and cut is set.
TEST(TextFiles, TheTailOfAFileStartsAtTheOffsetAndKeepsToItsBound) {
  TempFolder dir;
  std::string file = put(dir, "a.log", "0123456789");
  struct Case {
    std::uint64_t from;
    std::size_t max;
    std::string bytes;
    std::uint64_t start;
    bool cut;
  };
  for (const auto& c :
       {Case{0, 100, "0123456789", 0, false}, Case{4, 100, "456789", 4, false}, Case{10, 100, "", 10, false},
        Case{11, 100, "0123456789", 0, false}, Case{2, 3, "789", 7, true}}) {
    auto tail = lrv::read_file_tail(file, c.from, c.max);
    // The checks below dereference the tail, so an empty result has to end the test here.
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(tail->bytes, c.bytes) << c.from;
    EXPECT_EQ(tail->start, c.start) << c.from;
    EXPECT_EQ(tail->cut, c.cut) << c.from;
  }
}

TEST(TextFiles, TheUtf16TailOfACutFileBeginsAtALine) {
  TempFolder dir;
  std::string text = "\xFF\xFE" + lrv::encode_utf16le("first line\r\nsecond\r\nthird");
  std::string file = put(dir, "a.log", text);
  EXPECT_EQ(lrv::read_utf16_tail(file, 0, 1000), "first line\r\nsecond\r\nthird");
  // The mark takes 2 bytes and "first line" with its CR LF 12 units of 2 bytes, so the second line
  // starts at byte 26.
  EXPECT_EQ(lrv::read_utf16_tail(file, 2 + 2 * 12, 1000), "second\r\nthird");
  // An odd offset is taken as the code unit it falls in.
  EXPECT_EQ(lrv::read_utf16_tail(file, 2 + 2 * 12 + 1, 1000), "second\r\nthird");
  // Cut inside "second" (at odd and even sizes): the partial line is left out.
  EXPECT_EQ(lrv::read_utf16_tail(file, 0, 2 * 12), "third");
  // The file has 52 bytes. A bound of 24 starts at byte 28, the "e" of "second", and 25 starts at
  // byte 27, in the middle of the "s".
  EXPECT_EQ(lrv::read_utf16_tail(file, 0, 2 * 12 + 1), "third");
  // The last 8 bytes are "hird". No line begins inside them, so nothing is left to return.
  EXPECT_EQ(lrv::read_utf16_tail(file, 0, 2 * 4), "");
}

// A byte that cannot continue the sequence before it starts a new error. E0 80 80 gives three
// replacements, since 80 may not follow E0, while E2 82 is the beginning of a valid character and
// gives one.
TEST(TextFiles, InvalidUtf8SequencesAreReplacedOneByOne) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  for (const auto& c :
       {Case{"\x80", r}, Case{"\xC0\xAF", r + r}, Case{"\xE0\x80\x80", r + r + r},
        Case{"\xED\xA0\x80", r + r + r}, Case{"\xF4\x90\x80\x80", r + r + r + r}, Case{"\xE2\x82", r},
        Case{"\xE2\x82x", r + "x"}, Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        Case{"a\xFF"
             "b",
             "a" + r + "b"}}) {
    EXPECT_EQ(lrv::utf8_lossy(c.in), c.out);
  }
}

TEST(TextFiles, WhiteSpaceIsTheUnicodeSet) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
                     0x2029, 0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(lrv::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Near misses: the neighbours of the 09 to 0D range, and invisible characters such as U+200B and
  // U+FEFF that must survive trimming.
  for (char32_t c : {0x00, 0x08, 0x0E, 0x1C, 0x41, 0x180E, 0x200B, 0xFEFF, 0x2060})
    EXPECT_FALSE(lrv::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Trimming stops at U+FEFF, so the space behind it stays, while the space and U+0085 at the end
  // go.
  EXPECT_EQ(lrv::trim_white_space("\xE2\x80\xA8 \xEF\xBB\xBF x \xC2\x85"), "\xEF\xBB\xBF x");
  EXPECT_EQ(lrv::trim_white_space(" \t "), "");
}

TEST(TextFiles, WritesUtf16LittleEndianWithMark) {
  TempFolder dir;
  struct Case {
    std::string text;
    std::string bytes;
  };
  // An empty text still writes the two mark bytes. Line ends are written as given, and a character
  // above U+FFFF becomes a surrogate pair, here 3D D8 00 DE.
  for (const auto& c :
       {Case{"A", std::string("\xFF\xFE"
                              "A\0",
                              4)},
        Case{"\xF0\x9F\x98\x80", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)}, Case{"", "\xFF\xFE"},
        Case{"[T]\r\n\xD0\x96=1", std::string("\xFF\xFE[\0T\0]\0\r\0\n\0\x16\x04=\0"
                                              "1\0",
                                              18)}}) {
    std::string path = dir / "out.ini";
    auto r = lrv::write_text_utf16le(path, c.text);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(bytes_of(path), c.bytes);
  }
  // All cases write to one path, so the file now holds the last of them.
  EXPECT_EQ(read_utf16_text(dir / "out.ini", 100), "[T]\r\n\xD0\x96=1");
}

TEST(TextFiles, WritingReplacesTheWholeFileAndLeavesNothingBeside) {
  TempFolder dir;
  // Much longer than the 4 new bytes, so a remainder of the old content would show.
  std::string path = put(dir, "a.set", std::string(1000, 'x'));
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(lrv::write_text_utf16le(path, "B").ok());
  EXPECT_EQ(bytes_of(path), std::string("\xFF\xFE"
                                        "B\0",
                                        4));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The folder holds one entry: no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TextFiles, AFailedWriteKeepsTheOldFileAndCreatesNothing) {
  TempFolder dir;
  auto missing = lrv::write_text_utf16le(dir / "no/such/folder/a.ini", "A");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));

  // A write that fails halfway (the file-size limit) leaves the old file whole.
  std::string path = put(dir, "keep.set", "old content");
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error instead.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered, so it can be raised again afterwards. The text needs 58 bytes
  // with its mark, far over 8.
  small.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &small);
  auto failed = lrv::write_text_utf16le(path, "a text longer than the limit");
  // Restored before the assertions, because a failed one leaves the test and later tests would
  // inherit the limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_DFL);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "File too large");
  EXPECT_EQ(bytes_of(path), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The characters take one, two, three and four bytes in UTF-8, and the last needs a surrogate pair
// in UTF-16.
TEST(TextFiles, EncodedTextReadsBack) {
  std::string text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(lrv::decode_utf16le(lrv::encode_utf16le(text)), text);
}
