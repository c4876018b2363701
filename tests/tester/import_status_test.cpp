#include "tester/import_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "tests/support/mt5_tree.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using lrv::tester::import_status_of;
using lrv::tester::mt5_import_stage;
using lrv::tester::mt5_import_status;
using lrv::testing::write_bytes;

TEST(ImportStatusOf, OkOnlyWhenEverythingWasAdded) {
  struct Case {
    const char* text;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"OK ticks 400 (bars auto from ticks)", true, "OK ticks 400 (bars auto from ticks)"},
      {"  OK ticks 12\r\n", true, "OK ticks 12"},
      {"OK ticks 900 (errors t=1 last=5310)", false, "OK ticks 900 (errors t=1 last=5310)"},
      {"OK ticks 8 (errors r=0 t=2 last=4)", false, "OK ticks 8 (errors r=0 t=2 last=4)"},
      {"ERROR: cannot open csv LRV\\lrv_import_X.csv", false, "ERROR: cannot open csv LRV\\lrv_import_X.csv"},
      {"OK ticks 3 (the whole history of DUKA was replaced: changing digits 5 and point 0.00001 to digits 3 "
       "and "
       "point 0.001 deletes it)",
       true,
       "OK ticks 3 (the whole history of DUKA was replaced: changing digits 5 and point 0.00001 to digits 3 "
       "and "
       "point 0.001 deletes it)"},
      {"ERROR: stopped after 3 ticks: the history of DUKA is new from 2023.11.14 22:13:20 up to 2023.11.14 "
       "22:13:22; the CSV's later lines are not imported",
       false,
       "ERROR: stopped after 3 ticks: the history of DUKA is new from 2023.11.14 22:13:20 up to 2023.11.14 "
       "22:13:22; the CSV's later lines are not imported"},
      {"ok ticks 1", false, "ok ticks 1"},
      {"O", false, "O"},
      {"", false, ""},
      {"\xEF\xBB\xBFOK ticks 3\r\n", true, "OK ticks 3"},
      {"\xEF\xBB\xBF", false, ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBFOK", false, "\xEF\xBB\xBFOK"},
      {"ERROR: Символ \xEF\xBB\xBF", false, "ERROR: Символ \xEF\xBB\xBF"},
  };
  for (const Case& c : cases) {
    auto status = import_status_of(c.text);
    EXPECT_TRUE(status.done);
    EXPECT_EQ(status.ok, c.ok) << c.text;
    EXPECT_EQ(status.message, c.message);
  }
  EXPECT_EQ(lrv::tester::to_answer(import_status_of("OK")).dump(),
            R"({"done":true,"ok":true,"message":"OK"})");
}

class ImportExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    appdata_ = std::make_unique<lrv::testing::ScopedEnv>("APPDATA", tree_.path().string());
    lrv_ = tree_.path() / "MetaQuotes" / "Terminal" / "Common" / "Files" / "LRV";
    fs::create_directories(lrv_);
  }
  lrv::testing::TempFolder tree_;
  std::unique_ptr<lrv::testing::ScopedEnv> appdata_;
  fs::path lrv_;
};

// The done file is the result of the run it names alone, however new it is; one without a run line
// is any run's, never a named one's.
TEST_F(ImportExchange, TheDoneFileOfTheRunItNames) {
  constexpr std::uint64_t t = 1'700'000'000'123;
  EXPECT_FALSE(mt5_import_status(0));
  write_bytes(lrv_ / "lrv_import_done.txt", "run=1700000000123\r\nOK ticks 3");
  ASSERT_TRUE(mt5_import_status(t));
  EXPECT_TRUE(mt5_import_status(t)->ok);
  EXPECT_EQ(mt5_import_status(t)->message, "OK ticks 3");
  EXPECT_EQ(mt5_import_status(0)->message, "OK ticks 3");
  EXPECT_FALSE(mt5_import_status(t + 1));
  EXPECT_FALSE(mt5_import_status(t - 1));
  write_bytes(lrv_ / "lrv_import_done.txt", "OK ticks 3");
  EXPECT_FALSE(mt5_import_status(t));
  EXPECT_EQ(mt5_import_status(0)->message, "OK ticks 3");
  write_bytes(lrv_ / "lrv_import_done.txt", "");
  auto empty = mt5_import_status(0);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->ok);
  EXPECT_EQ(empty->message, "");
}

TEST_F(ImportExchange, StageText) {
  EXPECT_FALSE(mt5_import_stage());
  write_bytes(lrv_ / "lrv_import_stage.txt", " \r\n\t");
  EXPECT_FALSE(mt5_import_stage());
  write_bytes(lrv_ / "lrv_import_stage.txt", "writing bars");
  EXPECT_EQ(mt5_import_stage(), "writing bars");
  write_bytes(lrv_ / "lrv_import_stage.txt",
              "\xEF\xBB\xBF"
              "checking existing ticks range");
  EXPECT_EQ(mt5_import_stage(), "checking existing ticks range");
  write_bytes(lrv_ / "lrv_import_stage.txt", "\xEF\xBB\xBF");
  EXPECT_FALSE(mt5_import_stage());
  write_bytes(lrv_ / "lrv_import_stage.txt", "params ok, creating symbol \xe9");
  EXPECT_EQ(mt5_import_stage(), "params ok, creating symbol \xef\xbf\xbd");
}

TEST_F(ImportExchange, TakesOnlySmallRegularFilesOfTheExchangeFolderItself) {
  // A FIFO would block a reader that waits for a writer.
  ASSERT_EQ(mkfifo((lrv_ / "lrv_import_done.txt").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((lrv_ / "lrv_import_stage.txt").c_str(), 0600), 0);
  EXPECT_FALSE(mt5_import_status(0));
  EXPECT_FALSE(mt5_import_stage());

  // A link out of the folder is not followed.
  fs::remove(lrv_ / "lrv_import_done.txt");
  fs::remove(lrv_ / "lrv_import_stage.txt");
  write_bytes(tree_.path() / "elsewhere.txt", "OK ticks 3");
  fs::create_symlink(tree_.path() / "elsewhere.txt", lrv_ / "lrv_import_done.txt");
  fs::create_symlink(tree_.path() / "elsewhere.txt", lrv_ / "lrv_import_stage.txt");
  EXPECT_FALSE(mt5_import_status(0));
  EXPECT_FALSE(mt5_import_stage());

  // A stage text is one line; a file of 64 KiB and more is none.
  fs::remove(lrv_ / "lrv_import_stage.txt");
  write_bytes(lrv_ / "lrv_import_stage.txt", std::string(64 << 10, 'x'));
  EXPECT_EQ(mt5_import_stage()->size(), std::size_t{64} << 10);
  write_bytes(lrv_ / "lrv_import_stage.txt", std::string((64 << 10) + 1, 'x'));
  EXPECT_FALSE(mt5_import_stage());
}

TEST_F(ImportExchange, NoCommonFolderAnswersNull) {
  write_bytes(lrv_ / "lrv_import_done.txt", "OK");
  lrv::testing::ScopedEnv gone("APPDATA", std::nullopt);
  EXPECT_FALSE(mt5_import_status(0));
  EXPECT_FALSE(mt5_import_stage());
}

}  // namespace
