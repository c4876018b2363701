#include "history/m1_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  EXPECT_EQ(m1_export_request({"EURUSD", "GBPUSD.m", "XAUUSD"}, 1'700'000'000, 1'700'086'400),
            "EURUSD,GBPUSD.m,XAUUSD;1700000000;1700086400");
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

void set_mtime_ms(const std::filesystem::path& path, int64_t ms) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(M1ExportStatus, OnlyADoneFileNotOlderThanTheRun) {
  CommonFolder common;
  EXPECT_FALSE(m1_export_status(0));
  write_text(common.lrv() / "lrv_m1_done.txt", "ok;10");
  set_mtime_ms(common.lrv() / "lrv_m1_done.txt", 1'700'000'000'123);
  EXPECT_TRUE(m1_export_status(1'700'000'000'123));
  EXPECT_EQ(m1_export_status(1'700'000'000'123)->bars, 10);
  EXPECT_FALSE(m1_export_status(1'700'000'000'124));
  set_mtime_ms(common.lrv() / "lrv_m1_done.txt", -5000);
  EXPECT_FALSE(m1_export_status(0));
}

TEST(M1ExportStatus, NullWithoutCommonFolder) {
  CommonFolder common(false);
  EXPECT_FALSE(m1_export_status(0));
}

}  // namespace
}  // namespace lrv::history
