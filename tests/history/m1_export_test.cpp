#include "history/m1_export.h"

#include <gtest/gtest.h>

#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::write_text;

TEST(M1ExportFiles, ConfigurationLines) {
  struct Case {
    const char* login;
    const char* server;
    std::string expected;
  } cases[] = {
      {"", "", "[StartUp]\r\nSymbol=EURUSD\r\nPeriod=M1\r\nScript=LRV\\LrvExportHistory\r\n"},
      {"   ", "Broker-Live", "[StartUp]\r\nSymbol=EURUSD\r\nPeriod=M1\r\nScript=LRV\\LrvExportHistory\r\n"},
      {" 1234567 ", " ",
       "[StartUp]\r\nSymbol=EURUSD\r\nPeriod=M1\r\nScript=LRV\\LrvExportHistory\r\n[Common]\r\nLogin="
       "1234567\r\n"},
      {"1234567", " Broker-Live\t",
       "[StartUp]\r\nSymbol=EURUSD\r\nPeriod=M1\r\nScript=LRV\\LrvExportHistory\r\n[Common]\r\nLogin="
       "1234567\r\n"
       "Server=Broker-Live\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    EXPECT_EQ(m1_export_config("EURUSD", c.login, c.server), c.expected);
  }
  EXPECT_EQ(
      m1_export_request({"EURUSD", "GBPUSD.m", "XAUUSD"}, 1'700'000'000, 1'700'086'400, 1'700'000'000'123),
      "EURUSD,GBPUSD.m,XAUUSD;1700000000;1700086400;1700000000123");
}

TEST(M1ExportFiles, DoneFileTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* message;
    int64_t bars;
  } cases[] = {
      {"ok;1234\r\n", true, "", 1234},
      {"ok", true, "", 0},
      {"ok;abc", true, "", 0},
      {"ok;+12", true, "", 12},
      {"ok;-4 ", true, "", 0},
      {"err;a;b", false, "a;b", 0},
      {"", false, "", 0},
      {"  err;no request file ", false, "no request file", 0},
      {"OK;5", false, "5", 0},
      {"\xEF\xBB\xBFok;12\r\n", true, "", 12},
      {"\xEF\xBB\xBF err;no request file", false, "no request file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    M1ExportStatus s = m1_export_result(c.text);
    EXPECT_EQ(s.ok, c.ok);
    EXPECT_EQ(s.message, c.message);
    EXPECT_EQ(s.bars, c.bars);
  }
  EXPECT_EQ(answer_text(to_answer(M1ExportStatus{true, "", 7})), R"({"ok":true,"message":"","bars":7})");
  EXPECT_EQ(answer_text(to_answer(ScriptLaunch{42, 1700000000000})),
            R"({"pid":42,"started_at_ms":1700000000000})");
}

TEST(M1ExportStatus, OnlyTheDoneFileThatNamesTheRun) {
  CommonFolder common;
  EXPECT_FALSE(m1_export_status(0));
  write_text(common.lrv() / "lrv_m1_done.txt", "run=1700000000123\r\nok;10");
  ASSERT_TRUE(m1_export_status(1'700'000'000'123));
  EXPECT_EQ(m1_export_status(1'700'000'000'123)->bars, 10);
  EXPECT_EQ(m1_export_status(0)->bars, 10);
  // a done file of a later run, or of an earlier one, is not this run's, however new it is
  EXPECT_FALSE(m1_export_status(1'700'000'000'124));
  EXPECT_FALSE(m1_export_status(1'700'000'000'122));
  // one without a run line is any run's, never a named one's
  write_text(common.lrv() / "lrv_m1_done.txt", "ok;7");
  EXPECT_EQ(m1_export_status(0)->bars, 7);
  EXPECT_FALSE(m1_export_status(1'700'000'000'123));
  // a file the run could not put in place is its failure, in the script's words
  const std::string held =
      "cannot copy M1 bars of GBPUSD from 2024.02.12 22:13 to 2024.05.12 22:13 (error 4401); cannot rewrite "
      "the "
      "meta line of the csv for GBPUSD: its new copy cannot be moved into place (error 5004)";
  write_text(common.lrv() / "lrv_m1_done.txt", "run=1700000000123\r\nerr;" + held);
  auto failed = m1_export_status(1'700'000'000'123);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->message, held);
}

// The files of an export stay unfinished until a done file names its run, whichever run's done file
// is newer; marks an older program wrote, naming no run, end with any done file.
TEST(M1ExportMarks, TheFilesOfARunAreUnfinishedUntilItsOwnDoneFile) {
  CommonFolder common;
  const std::string lrv = common.lrv().string();
  std::filesystem::create_directories(lrv);
  ASSERT_TRUE(mark_m1_export(lrv, {"EURUSD", "GBPUSD"}, 1'700'000'000'123).ok());
  const std::vector<std::string> both = {"EURUSD", "GBPUSD"};
  EXPECT_EQ(unfinished_m1_symbols(lrv), both);
  write_text(common.lrv() / "lrv_m1_done.txt", "run=1700000000124\r\nok;10");
  EXPECT_EQ(unfinished_m1_symbols(lrv), both);
  write_text(common.lrv() / "lrv_m1_done.txt", "run=1700000000123\r\nok;10");
  EXPECT_TRUE(unfinished_m1_symbols(lrv).empty());
  // a later export of one symbol keeps the other cut until an export of it ends
  ASSERT_TRUE(mark_m1_export(lrv, {"EURUSD"}, 1'700'000'000'200).ok());
  write_text(common.lrv() / "lrv_m1_done.txt", "run=1700000000200\r\nok;10");
  EXPECT_TRUE(unfinished_m1_symbols(lrv).empty());
  write_text(common.lrv() / "lrv_m1_unfinished.txt", "run;XAUUSD\n");
  EXPECT_TRUE(unfinished_m1_symbols(lrv).empty());
  std::filesystem::remove(common.lrv() / "lrv_m1_done.txt");
  EXPECT_EQ(unfinished_m1_symbols(lrv), std::vector<std::string>{"XAUUSD"});
}

TEST(M1ExportStatus, NullWithoutCommonFolder) {
  CommonFolder common(false);
  EXPECT_FALSE(m1_export_status(0));
}

}  // namespace
}  // namespace lrv::history
