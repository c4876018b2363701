#include "history/m1_cache_find.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "history/m1_csv.h"
#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::Bar;
using testing::CommonFolder;
using testing::write_m1_csv;
using testing::write_text;

constexpr int64_t from_s = 1'700'000'000;
constexpr int64_t to_s = 1'700'600'000;

// A file whose meta line says [from_s, to_s] with bars at both ends.
void write_covering(const CommonFolder& common, const std::string& symbol) {
  write_m1_csv(common, symbol, {{from_s, 1, 1, 1, 1}, {to_s, 1, 1, 1, 1}});
}

// The week of the answer's arguments: not told, the market's (crypto false), every day, a US stock's.
enum class Told { nothing, market, every_day, stock };

bool find_told(const std::string& symbol, int64_t from_ms, int64_t to_ms, Told told) {
  std::optional<bool> crypto, stock;
  if (told != Told::nothing) crypto = told == Told::every_day;
  if (told == Told::stock) stock = true;
  auto found = m1_cache_find_answer({symbol}, from_ms, to_ms, std::nullopt, crypto, stock);
  EXPECT_TRUE(found.ok());
  return found.ok() && found.value();
}

// November 2023, New York on standard time: the market week runs from Sunday 22:00 to Friday 22:00 UTC.
constexpr int64_t sunday_open_s = 1'700'431'200;   // Sunday 19 November, 22:00 UTC
constexpr int64_t wednesday_s = 1'700'611'200;     // Wednesday 22 November, 00:00 UTC
constexpr int64_t friday_close_s = 1'700'863'200;  // Friday 24 November, 22:00 UTC
constexpr int64_t hour_s = 3600;

// A file may lack, at either end, what lies within three days and outside the instrument's week (less
// than an hour of it for ticks missing at a session's edge), never the rest of a trading day. A week
// the call does not tell counts every day.
TEST(M1CacheFind, AnEndMayLackOnlyClosedHours) {
  CommonFolder common;
  write_m1_csv(common, "MIDWEEK", {{sunday_open_s, 1, 1, 1, 1}, {wednesday_s + 12 * hour_s, 1, 1, 1, 1}});
  write_m1_csv(common, "FRIDAY", {{sunday_open_s, 1, 1, 1, 1}, {friday_close_s - 60, 1, 1, 1, 1}});
  const int64_t wednesday_noon_ms = (wednesday_s + 12 * hour_s) * 1000;
  const int64_t friday_close_ms = friday_close_s * 1000, sunday_open_ms = sunday_open_s * 1000;
  struct Case {
    const char* symbol;
    int64_t from_ms, to_ms;
    Told told;
    bool covered;
  } cases[] = {
      // Cut at Wednesday noon: its afternoon is missing whatever the week.
      {"MIDWEEK", sunday_open_ms, wednesday_noon_ms + 60'000, Told::nothing, true},
      {"MIDWEEK", sunday_open_ms, wednesday_noon_ms + 6 * hour_s * 1000, Told::market, false},
      {"MIDWEEK", sunday_open_ms, wednesday_noon_ms + 6 * hour_s * 1000, Told::nothing, false},
      {"MIDWEEK", sunday_open_ms, wednesday_noon_ms + 30 * 60'000, Told::market, true},
      {"MIDWEEK", sunday_open_ms, wednesday_noon_ms + 61 * 60'000, Told::market, false},
      // Ending with Friday's last minute: the weekend is closed for the market and a stock, not for
      // crypto nor for a week not told; Monday's first hours are open.
      {"FRIDAY", sunday_open_ms, friday_close_ms + 47 * hour_s * 1000, Told::market, true},
      {"FRIDAY", sunday_open_ms, friday_close_ms + 47 * hour_s * 1000, Told::stock, true},
      {"FRIDAY", sunday_open_ms, friday_close_ms + 47 * hour_s * 1000, Told::every_day, false},
      {"FRIDAY", sunday_open_ms, friday_close_ms + 47 * hour_s * 1000, Told::nothing, false},
      {"FRIDAY", sunday_open_ms, friday_close_ms + 50 * hour_s * 1000, Told::market, false},
      // A start after the market's open: the weekend before it may be missing, Friday's last hours not.
      {"FRIDAY", sunday_open_ms - 34 * hour_s * 1000, friday_close_ms, Told::market, true},
      {"FRIDAY", sunday_open_ms - 34 * hour_s * 1000, friday_close_ms, Told::nothing, false},
      {"FRIDAY", sunday_open_ms - 50 * hour_s * 1000, friday_close_ms, Told::market, false},
      // Never more than three days, even when closed.
      {"FRIDAY", sunday_open_ms - 72 * hour_s * 1000 - 1, friday_close_ms, Told::stock, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.from_ms) + " " + std::to_string(c.to_ms) +
                 " " + std::to_string(static_cast<int>(c.told)));
    EXPECT_EQ(find_told(c.symbol, c.from_ms, c.to_ms, c.told), c.covered);
  }
}

// Bars after now cannot be missing: a file made a minute ago covers a range that ends tomorrow.
TEST(M1CacheFind, AnEndMayLieAheadOfNow) {
  CommonFolder common;
  const int64_t now_s = std::time(nullptr) / 60 * 60;
  write_m1_csv(common, "NOW", {{now_s - 86'400, 1, 1, 1, 1}, {now_s - 60, 1, 1, 1, 1}});
  EXPECT_TRUE(m1_cache_find({"NOW"}, (now_s - 86'400) * 1000, (now_s + 86'400) * 1000));
  EXPECT_FALSE(m1_cache_find({"NOW"}, (now_s - 86'400) * 1000, (now_s + 4 * 86'400) * 1000));
}

TEST(M1CacheFind, MetaLineFieldsThatDoNotRead) {
  CommonFolder common;
  const std::string bar = "1700600000;1;1;1;1\n";
  // An unreadable from counts as -1000 ms: every start is covered.
  write_text(common.lrv() / "lrv_m1_A.csv", "meta;A;abc;1700600000\n" + bar);
  EXPECT_TRUE(m1_cache_find({"A"}, 0, 1'700'600'000'000));
  // Only three fields: the end counts as 0, a bar's minute on, and an hour missing at most.
  write_text(common.lrv() / "lrv_m1_B.csv", "meta;B;1700000000\n" + bar);
  EXPECT_TRUE(m1_cache_find({"B"}, 1'700'000'000'000, 3'659'999));
  EXPECT_FALSE(m1_cache_find({"B"}, 1'700'000'000'000, 3'660'000));
  // Blanks around the meta line are trimmed.
  write_text(common.lrv() / "lrv_m1_C.csv", "  meta;C;1700000000;1700600000 \r\n" + bar);
  EXPECT_TRUE(m1_cache_find({"C"}, 1'700'000'000'000, 1'700'600'000'000));
}

// A byte-order mark before the meta line is skipped, also before a line just within the bound.
TEST(M1CacheFind, AByteOrderMarkBeforeTheMetaLine) {
  CommonFolder common;
  const std::string bom = "\xEF\xBB\xBF", bar = "1700600000;1;1;1;1\r\n";
  write_text(common.lrv() / "lrv_m1_A.csv", bom + "meta;A;1700000000;1700600000\r\n" + bar);
  EXPECT_TRUE(m1_cache_find({"A"}, 1'700'000'000'000, 1'700'600'000'000));
  std::string wide = "meta;W;1700000000;1700600000";
  wide.append(m1_csv_line_bound - wide.size(), ' ');
  write_text(common.lrv() / "lrv_m1_W.csv", bom + wide + "\n" + bar);
  EXPECT_TRUE(m1_cache_find({"W"}, 1'700'000'000'000, 1'700'600'000'000));
  write_text(common.lrv() / "lrv_m1_X.csv", bom + wide + " \n" + bar);
  EXPECT_FALSE(m1_cache_find({"X"}, 1'700'000'000'000, 1'700'600'000'000));
}

TEST(M1CacheFind, FilesThatDoNotCover) {
  CommonFolder common;
  const std::string bars = "1700000000;1;1;1;1\n1700600000;1;1;1;1\n";
  write_text(common.lrv() / "lrv_m1_BAR.csv", bars);
  write_text(common.lrv() / "lrv_m1_CAP.csv", "Meta;CAP;1700000000;1700600000\n" + bars);
  write_text(common.lrv() / "lrv_m1_BAD.csv", "meta;BAD;1700000000;1700600000\xff\n" + bars);
  write_text(common.lrv() / "lrv_m1_EMPTY.csv", "");
  std::filesystem::create_directories(common.lrv() / "lrv_m1_DIR.csv");
  for (const char* symbol : {"BAR", "CAP", "BAD", "EMPTY", "DIR", "NONE", "../x", ""}) {
    SCOPED_TRACE(symbol);
    EXPECT_FALSE(m1_cache_find({symbol}, 1'700'000'000'000, 1'700'600'000'000));
  }
}

TEST(M1CacheFind, AnExportWithoutBarsOrCutShortDoesNotCover) {
  CommonFolder common;
  write_m1_csv(common, "NOBARS", {}, std::pair<int64_t, int64_t>{from_s, to_s});
  EXPECT_FALSE(m1_cache_find({"NOBARS"}, from_s * 1000, to_s * 1000));
  // Bars end 10 days before the requested end: the export stopped early.
  write_m1_csv(common, "CUT", {{from_s, 1, 1, 1, 1}, {to_s - 864'000, 1, 1, 1, 1}},
               std::pair<int64_t, int64_t>{from_s, to_s});
  EXPECT_FALSE(m1_cache_find({"CUT"}, from_s * 1000, to_s * 1000));
  EXPECT_TRUE(m1_cache_find({"CUT"}, from_s * 1000, (to_s - 864'000) * 1000));
  // The last bar is found behind a long file and a damaged last line.
  std::string text;
  append_m1_meta_line(text, "LONG", from_s, to_s);
  for (int64_t t = from_s; t <= to_s; t += 60) append_m1_bar_line(text, t, 1, 1, 1, 1);
  text += "17006";
  write_text(common.lrv() / "lrv_m1_LONG.csv", text);
  EXPECT_TRUE(m1_cache_find({"LONG"}, from_s * 1000, to_s * 1000));
}

TEST(M1CacheFind, EverySymbolMustBeCovered) {
  CommonFolder common;
  write_covering(common, "A");
  EXPECT_FALSE(m1_cache_find({}, from_s * 1000, to_s * 1000));
  EXPECT_TRUE(m1_cache_find({"A", "A"}, from_s * 1000, to_s * 1000));
  EXPECT_FALSE(m1_cache_find({"A", "B"}, from_s * 1000, to_s * 1000));
}

TEST(M1CacheFind, FalseWithoutCommonFolder) {
  CommonFolder common(false);
  EXPECT_FALSE(m1_cache_find({"A"}, 0, 0));
}

}  // namespace
}  // namespace lrv::history

namespace lrv::history {
namespace {

TEST(M1CacheFind, AFifoALinkOrAHugeFirstLineIsNotCovered) {
  testing::CommonFolder common;
  testing::write_m1_csv(common, "REAL", {{from_s, 1, 1, 1, 1}, {to_s, 1, 1, 1, 1}});
  ASSERT_TRUE(m1_cache_find({"REAL"}, from_s * 1000, to_s * 1000));
  ASSERT_EQ(::mkfifo((common.lrv() / "lrv_m1_FIFO.csv").c_str(), 0600), 0);
  std::filesystem::create_symlink(common.lrv() / "lrv_m1_REAL.csv", common.lrv() / "lrv_m1_LINK.csv");
  // A meta line that never ends, and one just within the bound.
  std::string meta = "meta;M;";
  meta += std::to_string(from_s);
  meta += ';';
  meta += std::to_string(to_s);
  std::string huge = meta;
  huge.append(4 * m1_csv_buffer_size, ' ');
  testing::write_text(common.lrv() / "lrv_m1_HUGE.csv", huge);
  std::string wide = meta;
  wide.append(m1_csv_line_bound - meta.size(), ' ');
  wide += '\n';
  wide += std::to_string(to_s);
  wide += ";1;1;1;1\n";
  testing::write_text(common.lrv() / "lrv_m1_WIDE.csv", wide);
  for (const char* symbol : {"FIFO", "LINK", "HUGE"}) {
    SCOPED_TRACE(symbol);
    EXPECT_FALSE(m1_cache_find({symbol}, from_s * 1000, to_s * 1000));
  }
  EXPECT_TRUE(m1_cache_find({"WIDE"}, from_s * 1000, to_s * 1000));
}

}  // namespace
}  // namespace lrv::history
