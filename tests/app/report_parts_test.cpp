// "read_report_file" in parts: the parts of a report, joined, are its whole text, each part ends
// between characters, and a part that cannot follow from the file as first read is refused.
#include "app/report_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "app/dispatch.h"
#include "host/bridge.h"
#include "host/picked_paths.h"
#include "tests/support/temp_folder.h"

using lrv::host::Answer;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

Answer call(json args) {
  std::optional<Answer> answer;
  lrv::host::CommandCall c{"read_report_file", std::move(args), false,
                           [&](Answer a) { answer = std::move(a); }};
  EXPECT_TRUE(lrv::dispatch_command(std::move(c)));
  return answer.value_or(lrv::host::failure("no answer"));
}

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// UTF-8 text as UTF-16LE bytes after the byte-order mark (code points below U+10000 and pairs above).
std::string utf16le(const std::u32string& text) {
  std::string out = "\xFF\xFE";
  auto unit = [&](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (char32_t c : text) {
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// The parts from offset 0 on, each of `length` bytes, joined; the offsets each part answered.
struct Joined {
  std::string text;
  std::vector<std::uint64_t> nexts;
  std::string error;
};

Joined read_in_parts(const fs::path& path, std::int64_t length) {
  Joined joined;
  std::uint64_t offset = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    Answer a = call({{"path", path.string()}, {"offset", offset}, {"length", length}});
    if (!a.ok) {
      joined.error = a.error;
      return joined;
    }
    joined.text += a.value["text"].get<std::string>();
    offset = a.value["next"].get<std::uint64_t>();
    joined.nexts.push_back(offset);
    if (offset == a.value["size"].get<std::uint64_t>()) return joined;
  }
  joined.error = "no last part";
  return joined;
}

class ReportParts : public ::testing::Test {
 protected:
  fs::path picked(const std::string& name, const std::string& bytes) {
    fs::path file = dir_.path() / name;
    write(file, bytes);
    lrv::host::remember_picked(file.string());
    return file;
  }
  lrv::testing::TempFolder dir_;
};

}  // namespace

TEST_F(ReportParts, JoinedPartsAreTheWholeTextAndEndBetweenCharacters) {
  // Cyrillic (2 bytes), CJK (3 bytes) and a pair above U+FFFF (4 bytes) beside plain letters.
  const std::u32string text = U"  <html><td>Сделки 価格 \U0001F600 ok</td></html>\n";
  fs::path file = picked("Report.htm", utf16le(text));
  Answer whole = call({{"path", file.string()}});
  ASSERT_TRUE(whole.ok) << whole.error;
  const std::string expected = whole.value.get<std::string>();
  for (std::int64_t length : {1, 2, 3, 5, 7, 64, 1 << 20}) {
    Joined joined = read_in_parts(file, length);
    ASSERT_EQ(joined.error, "") << length;
    EXPECT_EQ(joined.text, expected) << length;
    for (std::uint64_t next : joined.nexts) {
      ASSERT_LE(next, expected.size());
      if (next < expected.size()) {
        EXPECT_NE(static_cast<unsigned char>(expected[next]) & 0xC0, 0x80) << length;
      }
    }
  }
}

// Random texts of one- to four-byte characters cut in random lengths, against the whole read.
TEST_F(ReportParts, GeneratedTextsJoinToTheWholeText) {
  const std::uint32_t seed = 7601;
  std::mt19937 random(seed);
  const char32_t alphabet[] = {U'a', U'<', U'>', U' ', U'\n', U'Ж', U'я', U'€', U'価', U'\U0001F4C8'};
  for (int round = 0; round < 30; ++round) {
    std::u32string text = U"<html>";
    int count = std::uniform_int_distribution<int>(0, 400)(random);
    for (int i = 0; i < count; ++i) text += alphabet[random() % std::size(alphabet)];
    text += U"</html>";
    fs::path file = picked("gen" + std::to_string(round) + ".htm", utf16le(text));
    std::string whole = call({{"path", file.string()}}).value.get<std::string>();
    std::int64_t length = std::uniform_int_distribution<std::int64_t>(1, 40)(random);
    Joined joined = read_in_parts(file, length);
    EXPECT_EQ(joined.error, "") << "seed " << seed << " round " << round;
    EXPECT_EQ(joined.text, whole) << "seed " << seed << " round " << round << " length " << length;
  }
}

TEST_F(ReportParts, APartThatCannotFollowIsRefused) {
  fs::path file = picked("Report.htm", "<html>Сделки</html>");
  fs::path fresh = picked("Fresh.htm", "<html>x</html>");
  const std::string failed = "Failed to read the report file";
  ASSERT_TRUE(call({{"path", file.string()}, {"offset", 0}, {"length", 4}}).ok);
  struct Case {
    const char* what;
    json args;
    std::string error;
  };
  for (const Case& c : {
           Case{"past the end", {{"path", file.string()}, {"offset", 1000}, {"length", 4}}, failed},
           Case{"inside a character", {{"path", file.string()}, {"offset", 7}, {"length", 4}}, failed},
           Case{"a negative offset", {{"path", file.string()}, {"offset", -1}, {"length", 4}}, failed},
           Case{"no length", {{"path", file.string()}, {"offset", 4}, {"length", 0}}, failed},
           Case{"no first part read", {{"path", fresh.string()}, {"offset", 4}, {"length", 4}}, failed},
           Case{"a file never picked",
                {{"path", (dir_.path() / "other.htm").string()}, {"offset", 0}},
                "path not allowed: " + (dir_.path() / "other.htm").string()},
       }) {
    EXPECT_EQ(call(c.args).error, c.error) << c.what;
  }
  // a part after the file changed
  write(file, "<html>changed, and longer than before</html>");
  EXPECT_EQ(call({{"path", file.string()}, {"offset", 4}, {"length", 4}}).error, failed);
  // a missing file
  fs::remove(file);
  EXPECT_EQ(call({{"path", file.string()}, {"offset", 0}, {"length", 4}}).error, failed);
}

// Two pages importing at once: the parts of two files, and of one file read twice, interleave.
TEST_F(ReportParts, ReadsSideBySideEachJoinToTheirWholeText) {
  const std::string a = "<html>" + std::string(100, 'a') + "</html>";
  const std::string b = "<html>" + std::string(90, 'b') + "</html>";
  const fs::path files[] = {picked("A.htm", a), picked("B.htm", b), picked("A.htm", a)};
  std::string joined[3];
  std::uint64_t offsets[3] = {0, 0, 0};
  bool ended[3] = {false, false, false};
  for (int round = 0; round < 100 && !(ended[0] && ended[1] && ended[2]); ++round)
    for (int i = 0; i < 3; ++i) {
      if (ended[i]) continue;
      Answer part = call({{"path", files[i].string()}, {"offset", offsets[i]}, {"length", 16}});
      ASSERT_TRUE(part.ok) << part.error << " file " << i << " offset " << offsets[i];
      joined[i] += part.value["text"].get<std::string>();
      offsets[i] = part.value["next"].get<std::uint64_t>();
      ended[i] = offsets[i] == part.value["size"].get<std::uint64_t>();
    }
  EXPECT_EQ(joined[0], a);
  EXPECT_EQ(joined[1], b);
  EXPECT_EQ(joined[2], a);
}

TEST_F(ReportParts, AFirstPartWithoutALengthTakesTheDefaultAndTheOldCallAnswersTheWholeText) {
  std::string big(lrv::default_part_length + 10, 'x');
  fs::path file = picked("Big.htm", "<html>" + big + "</html>");
  Answer first = call({{"path", file.string()}, {"offset", 0}});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value["next"], lrv::default_part_length);
  EXPECT_EQ(first.value["size"], big.size() + 13);
  Answer whole = call({{"path", file.string()}});
  EXPECT_EQ(whole.value, "<html>" + big + "</html>");
}
