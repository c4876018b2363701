#include "history/m1_csv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "history/m1_csv_paths.h"
#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::TempFolder;
using testing::write_text;

struct RowCase {
  const char* line;
  bool is_bar;
  int64_t t_ms = 0;
  double high = 0, low = 0, close = 0;
};

TEST(M1CsvRow, ReadsOrSkipsEachLine) {
  const RowCase cases[] = {
      {"1700000000;1.1;1.2;1.0;1.15", true, 1'700'000'000'000, 1.2, 1.0, 1.15},
      {"+1700000000;1.1;1.2;1.0;1.15", true, 1'700'000'000'000, 1.2, 1.0, 1.15},
      {"-60;1;2;0.5;1.5", true, -60'000, 2, 0.5, 1.5},
      {"60;1;2;0.5;1.5;extra;fields", true, 60'000, 2, 0.5, 1.5},
      {"60;x;2;0.5;1.5", true, 60'000, 2, 0.5, 1.5},  // the open is read past
      {"60;1;+2;.5;5.", true, 60'000, 2, 0.5, 5},
      {"60;1;2e0;5E-1;1.5", true, 60'000, 2, 0.5, 1.5},
      {"meta;EURUSD;1;2", false},
      {"", false},
      {"+", false},
      {"-", false},
      {"+-5;1;2;0.5;1.5", false},
      {" 60;1;2;0.5;1.5", false},
      {"60.0;1;2;0.5;1.5", false},
      {"99999999999999999999;1;2;0.5;1.5", false},
      {"9223372036854775807;1;2;0.5;1.5", false},  // its milliseconds do not fit
      // A price that cannot be read drops the bar instead of reading as 0.
      {"1700000000;1.1;x;1.0", false},
      {"60;1;2;0.5", false},
      {"60;1;2;0.5;", false},
      {"60;1;2; 0.5;1.5", false},
      {"60;1;2;0.5;1.5x", false},
      {"60;1;2;0.5;--1", false},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.line);
    auto row = parse_m1_row(c.line);
    ASSERT_EQ(row.has_value(), c.is_bar);
    if (!row) continue;
    EXPECT_EQ(row->t_ms, c.t_ms);
    EXPECT_DOUBLE_EQ(row->high, c.high);
    EXPECT_DOUBLE_EQ(row->low, c.low);
    EXPECT_DOUBLE_EQ(row->close, c.close);
  }
}

TEST(M1CsvRow, DecimalIntegers) {
  EXPECT_EQ(parse_decimal_i64("+12"), 12);
  EXPECT_EQ(parse_decimal_i64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_decimal_i64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_decimal_i64("12 "), std::nullopt);
  EXPECT_EQ(parse_decimal_i64("0x10"), std::nullopt);
  EXPECT_EQ(parse_decimal_i64("abc"), std::nullopt);
}

TEST(M1CsvLines, MetaAndBarTemplates) {
  std::string text;
  append_m1_meta_line(text, "EURUSD.m", 1'700'000'000, 1'700'600'000);
  append_m1_bar_line(text, 1'700'000'000, 1.1, 1.23456789012, 1.0, 0.1 + 0.2);
  append_m1_bar_line(text, 60, -0.5, 100, 0, 1e-9);
  EXPECT_EQ(text,
            "meta;EURUSD.m;1700000000;1700600000\n"
            "1700000000;1.10000000;1.23456789;1.00000000;0.30000000\n"
            "60;-0.50000000;100.00000000;0.00000000;0.00000000\n");
  EXPECT_EQ(m1_csv_name("EURUSD.m"), "lrv_m1_EURUSD.m.csv");
}

std::vector<M1CsvRow> read_all(const std::filesystem::path& path) {
  M1CsvReader reader;
  std::string error;
  EXPECT_TRUE(read_m1_csv(path, reader, error)) << error;
  std::vector<M1CsvRow> rows;
  while (reader.current) {
    rows.push_back(*reader.current);
    parse_m1_csv(reader);
  }
  return rows;
}

TEST(M1CsvReader, HoldsTheFirstRowOnOpen) {
  TempFolder dir;
  write_text(dir.path() / "a.csv", "meta;X;0;120\n\nbad\n60;1;2;0.5;1.5\n120;1;3;0.5;2.5\n");
  M1CsvReader reader;
  std::string error;
  ASSERT_TRUE(read_m1_csv(dir.path() / "a.csv", reader, error));
  ASSERT_TRUE(reader.current);
  EXPECT_EQ(reader.current->t_ms, 60'000);
  parse_m1_csv(reader);
  ASSERT_TRUE(reader.current);
  EXPECT_EQ(reader.current->t_ms, 120'000);
  parse_m1_csv(reader);
  EXPECT_FALSE(reader.current);
  parse_m1_csv(reader);
  EXPECT_FALSE(reader.current);
}

TEST(M1CsvReader, CrLfAndAMissingLastLineEndReadAlike) {
  TempFolder dir;
  write_text(dir.path() / "lf.csv", "meta;X;0;1\n60;1;2;0.5;1.5\n120;1;3;0.5;2.5\n");
  write_text(dir.path() / "crlf.csv", "meta;X;0;1\r\n60;1;2;0.5;1.5\r\n120;1;3;0.5;2.5");
  auto lf = read_all(dir.path() / "lf.csv");
  auto crlf = read_all(dir.path() / "crlf.csv");
  ASSERT_EQ(lf.size(), 2u);
  ASSERT_EQ(crlf.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lf[i].t_ms, crlf[i].t_ms);
    EXPECT_EQ(lf[i].close, crlf[i].close);
  }
}

TEST(M1CsvReader, ALineThatIsNotUtf8EndsTheFile) {
  TempFolder dir;
  std::string text = "meta;X;0;1\n";
  for (int i = 1; i <= 9; ++i) text += std::to_string(i * 60) + ";1;2;0.5;1.5\n";
  text += "600;1;2;0.5;1.5\xff\n660;1;2;0.5;1.5\n";
  write_text(dir.path() / "a.csv", text);
  auto rows = read_all(dir.path() / "a.csv");
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows.back().t_ms, 540'000);
}

TEST(M1CsvReader, ValidUtf8BeyondAsciiIsRead) {
  TempFolder dir;
  write_text(dir.path() / "a.csv", "meta;\xc3\xa9;0;1\n60;1;2;0.5;1.5\n");
  EXPECT_EQ(read_all(dir.path() / "a.csv").size(), 1u);
}

TEST(M1CsvReader, StreamsFilesLargerThanItsBuffer) {
  TempFolder dir;
  std::string text = "meta;X;0;1\n";
  // Many bars across buffer refills, then a last line without LF.
  const int bars = 60'000;
  for (int i = 0; i < bars; ++i) append_m1_bar_line(text, int64_t{i} * 60, 1, 2, 0.5, i);
  text += "1;1;2;0.5;1.5;" + std::string(m1_csv_line_bound - 20, 'x');
  write_text(dir.path() / "a.csv", text);
  ASSERT_GT(text.size(), 2 * m1_csv_buffer_size);
  auto rows = read_all(dir.path() / "a.csv");
  ASSERT_EQ(rows.size(), static_cast<size_t>(bars) + 1);
  for (int i = 0; i < bars; ++i) ASSERT_EQ(rows[i].close, i);
  EXPECT_EQ(rows.back().t_ms, 1000);
  EXPECT_EQ(rows.back().close, 1.5);
}

TEST(M1CsvReader, ALineLongerThanTheBoundStopsTheReading) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string text;
    bool opens;
    size_t rows;
  } cases[] = {
      {"a first line of many MiB without LF", std::string(8 * m1_csv_buffer_size, '7'), false, 0},
      {"a line just past the bound after bars",
       "meta;X;0;1\n60;1;1;1;1\n" + std::string(m1_csv_line_bound, 'z') + "\n120;1;1;1;1\n", true, 1},
      {"a line at the bound", "60;1;1;1;1\n" + std::string(m1_csv_line_bound - 1, 'z') + "\n120;1;1;1;1\n",
       true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "long.csv";
    write_text(path, c.text);
    M1CsvReader reader;
    std::string error;
    ASSERT_EQ(read_m1_csv(path, reader, error), c.opens);
    if (!c.opens) {
      EXPECT_EQ(error, "CSV line too long (" + path.string() + ")");
      continue;
    }
    size_t rows = 0;
    for (; reader.current; parse_m1_csv(reader)) ++rows;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(overlong_line({}), std::nullopt);
    std::vector<M1CsvReader> readers;
    readers.push_back(std::move(reader));
    EXPECT_EQ(overlong_line(readers).has_value(), c.rows == 1);
  }
}

TEST(M1CsvReader, AFifoOrALinkIsRefusedWithoutWaiting) {
  TempFolder dir;
  write_text(dir.path() / "real.csv", "60;1;1;1;1\n");
  const auto fifo = dir.path() / "fifo.csv", link = dir.path() / "link.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.path() / "real.csv", link);
  M1CsvReader reader;
  std::string error;
  EXPECT_FALSE(read_m1_csv(fifo, reader, error));
  EXPECT_EQ(error, "CSV not found (" + fifo.string() + "): not a regular file");
  EXPECT_FALSE(read_m1_csv(link, reader, error));
  EXPECT_EQ(error, "CSV not found (" + link.string() + "): Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(read_m1_csv(dir.path(), reader, error));
  EXPECT_EQ(error, "CSV not found (" + dir.path().string() + "): not a regular file");
}

TEST(M1CsvReader, MissingFileAnswersItsPathAndTheSystemText) {
  TempFolder dir;
  M1CsvReader reader;
  std::string error;
  auto path = dir.path() / "lrv_m1_NONE.csv";
  EXPECT_FALSE(read_m1_csv(path, reader, error));
  EXPECT_EQ(error, "CSV not found (" + path.string() + "): No such file or directory (os error 2)");
}

TEST(M1CsvPaths, LrvFolderIsCreatedOnEveryCall) {
  CommonFolder common;
  auto path = m1_csv_path("EURUSD.m");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, common.lrv() / "lrv_m1_EURUSD.m.csv");
  EXPECT_TRUE(std::filesystem::is_directory(common.lrv()));
  std::filesystem::remove_all(common.lrv());
  EXPECT_TRUE(m1_csv_path("X"));
  EXPECT_TRUE(std::filesystem::is_directory(common.lrv()));
}

TEST(M1CsvPaths, NoneWithoutCommonFolder) {
  CommonFolder common(false);
  EXPECT_FALSE(m1_csv_path("EURUSD"));
  EXPECT_FALSE(std::filesystem::exists(common.lrv()));
}

}  // namespace
}  // namespace lrv::history
