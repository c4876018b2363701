/*
 * Checks how the status of a run is judged from files alone, without starting a terminal. Logs and
 * reports are written with chosen bytes and modification times, and the start and the current time
 * are passed in, so age limits are tested to the millisecond without waiting. A pid that cannot
 * exist stands for a terminal that has gone, the test's own pid for one that lives. Where a run is
 * recorded first, the log sizes in its record mark where reading begins.
 */
#include "tester/backtest_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "terminal/started_runs.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/scoped_env.h"

namespace lrv::tester {
namespace {

namespace fs = std::filesystem;
using lrv::testing::ScopedEnv;
using lrv::testing::set_mtime_ms;
using lrv::testing::TempFolder;
using lrv::testing::utf16le;
using lrv::testing::write_bytes;

constexpr std::uint64_t start = 1'700'000'000'000;
// This is 2147483646, far above the highest pid Linux hands out (4194304), so no process has it,
// and it still fits the int in StartedRun.
constexpr std::uint32_t no_such_pid = 0x7ffffffe;

struct Terminal {
  TempFolder tree;
  fs::path appdata = tree.path() / "Roaming";
  fs::path data = appdata / "MetaQuotes" / "Terminal" / "ABCDEF";
  fs::path agents = appdata / "MetaQuotes" / "Tester" / "ABCDEF";
  ScopedEnv env{"APPDATA", appdata.string()};
  ScopedEnv config{"XDG_CONFIG_HOME", (tree.path() / "config").string()};

  // The time is set after the write, because writing would move it to the real clock.
  void file(const fs::path& path, const std::string& bytes, std::uint64_t mtime) {
    write_bytes(path, bytes);
    set_mtime_ms(path, mtime);
  }
  // The default time is 60 s after the start, well below the 180 s at which a slow start is
  // reported.
  BacktestStatus status(std::uint32_t pid = no_such_pid, std::uint64_t now = start + 60'000) {
    return backtest_status_at(pid, data.string(), start, now);
  }
};

// Records a run of `pid` in the terminal's data folder, as its start would have.
void record_run(const Terminal& t, std::uint32_t pid, LogSizes sizes) {
  StartedRun run;
  run.data_dir = t.data.string();
  run.pid = static_cast<int>(pid);
  run.started_at_ms = start;
  run.log_sizes = std::move(sizes);
  ASSERT_TRUE(record_started_run(run).ok());
}

std::string lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i)
    text += "line " + std::to_string(i) + (i == 20 ? " Test passed" : "") + "\r\n";
  return text;
}

TEST(TesterLogTail, KeepsTheLastFifteenLines) {
  EXPECT_EQ(tester_log_tail(""), "");
  EXPECT_EQ(tester_log_tail("a\r\nb\nc"), "a\nb\nc");
  EXPECT_EQ(tester_log_tail("a\r\rb"), "a\r\rb");
  std::string forty = lines(1, 40);
  forty.resize(forty.size() - 2);
  std::string expected = lines(26, 40);
  expected.resize(expected.size() - 2);
  // Erasing one character at each CR LF drops the CR and keeps the LF, the form in which the tail
  // is returned.
  for (auto at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n"))
    expected.erase(at, 1);
  EXPECT_EQ(tester_log_tail(forty), expected);
}

TEST(BacktestStatus, ReadsTheNewestLogSinceTheStart) {
  Terminal t;
  t.file(t.data / "Tester" / "logs" / "old.log", utf16le("old Test passed"), start - 1);
  // This log and the one of agent 3000 share the time start + 500, and the data folder's wins the
  // tie. The two at start + 900 are newer but do not count: one folder is no agent's, one
  // extension has the wrong case.
  t.file(t.data / "Tester" / "logs" / "a.log", utf16le("from data folder"), start + 500);
  t.file(t.agents / "Agent-127.0.0.1-3000" / "logs" / "b.log", utf16le("from agent 3000"), start + 500);
  t.file(t.agents / "Agent-127.0.0.1-3001" / "logs" / "c.log", utf16le("from agent 3001"), start + 400);
  t.file(t.agents / "Other" / "logs" / "d.log", utf16le("not an agent"), start + 900);
  t.file(t.data / "Tester" / "logs" / "e.LOG", utf16le("wrong case"), start + 900);
  auto s = t.status();
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.log_tail, "from data folder");
  EXPECT_FALSE(s.test_finished);
  EXPECT_FALSE(s.found_report.has_value());

  // One millisecond newer than the tied pair is enough to make this log the one that is read.
  t.file(t.agents / "Agent-127.0.0.1-3001" / "logs" / "c.log", utf16le("x\r\nfinal balance 100.00 USD"),
         start + 501);
  s = t.status();
  EXPECT_EQ(s.log_tail, "x\nfinal balance 100.00 USD");
  EXPECT_TRUE(s.test_finished);
}

TEST(BacktestStatus, FinishedOnlyWhenTheTailSaysSo) {
  Terminal t;
  fs::path log = t.data / "Tester" / "logs" / "run.log";
  t.file(log, utf16le(lines(1, 40)), start);
  EXPECT_FALSE(t.status().test_finished);
  t.file(log, utf16le(lines(10, 30)), start);
  EXPECT_TRUE(t.status().test_finished);
  t.file(log, utf16le("  \r\n "), start);
  EXPECT_EQ(t.status().log_tail, "");
  // A byte order mark and then half a surrogate pair, which is not valid UTF-16. Such a log gives
  // no tail, unlike the blank one above, whose tail is empty. The length is given because the
  // bytes include a NUL.
  t.file(log, std::string("\xFF\xFE\x00\xDC", 4), start);
  auto s = t.status();
  EXPECT_FALSE(s.log_tail.has_value());
  EXPECT_FALSE(s.test_finished);
}

TEST(BacktestStatus, ReadsOnlyTheLinesWrittenSinceTheRunStarted) {
  Terminal t;
  fs::path log = t.data / "Tester" / "logs" / "20250203.log";
  // 26 characters of two bytes and the byte order mark make 54 bytes, the size recorded as the
  // point where this run's lines begin.
  std::string earlier = utf16le("earlier run\r\nTest passed\r\n");
  t.file(log, earlier, start - 5000);
  record_run(t, no_such_pid, tester_log_sizes(t.data.string()));
  EXPECT_EQ(tester_log_sizes(t.data.string()), (LogSizes{{log.string(), earlier.size()}}));

  // The added text goes behind existing bytes, so it must not bring a byte order mark of its own.
  t.file(log, earlier + utf16le("testing started\r\n", false), start + 10);
  auto s = t.status();
  EXPECT_EQ(s.log_tail, "testing started");
  EXPECT_FALSE(s.test_finished);
  t.file(log, earlier + utf16le("testing started\r\nfinal balance 100.00 USD\r\n", false), start + 20);
  EXPECT_TRUE(t.status().test_finished);

  // A log that is new, or shorter than before the run (replaced), is read from its start.
  fs::path agent_log = t.agents / "Agent-127.0.0.1-3000" / "logs" / "20250203.log";
  t.file(agent_log, utf16le("agent Test passed"), start + 30);
  EXPECT_EQ(t.status().log_tail, "agent Test passed");
  // These 8 bytes are fewer than the recorded 54, so the old offset cannot apply.
  t.file(log, utf16le("new"), start + 40);
  EXPECT_EQ(t.status().log_tail, "new");
  // Another data folder's run tells nothing of this one.
  ASSERT_TRUE(forget_started_run(t.data.string(), static_cast<int>(no_such_pid)));
  StartedRun other;
  other.data_dir = (t.tree.path() / "other").string();
  other.pid = static_cast<int>(no_such_pid);
  ASSERT_TRUE(record_started_run(other).ok());
  // The log is back at its 54 bytes. If the recorded size still applied, nothing would be left to
  // read; the record now belongs to another folder, so the whole log is read, although the pid is
  // the same.
  t.file(log, earlier, start + 50);
  EXPECT_TRUE(t.status().test_finished);
}

TEST(BacktestStatus, ReadsOnlyTheEndOfABigLog) {
  Terminal t;
  std::string text;
  // About 27 characters a line in two-byte units give roughly 2 MB, well over the 1 MiB asserted
  // below.
  for (int i = 0; i < 40000; ++i) text += "Tester\tstep " + std::to_string(i) + " of many\r\n";
  text += "Tester\tEURUSD: Test passed";
  fs::path log = t.data / "Tester" / "logs" / "big.log";
  t.file(log, utf16le(text), start);
  ASSERT_GT(fs::file_size(log), std::uintmax_t{1} << 20);
  auto s = t.status();
  EXPECT_TRUE(s.test_finished);
  EXPECT_EQ(s.log_tail, tester_log_tail(text));
  // At most 256 KiB of text comes back, yet the tail equals the one taken from the whole text.
  EXPECT_LE(tester_log_text(log.string(), 0)->size(), std::size_t{256} << 10);
}

TEST(BacktestStatus, ALogThatIsNoRegularFileIsNotRead) {
  Terminal t;
  fs::create_directories(t.data / "Tester" / "logs");
  // Opening a pipe that has no writer blocks, so a reader that did not check the file type could
  // hang here.
  ASSERT_EQ(mkfifo((t.data / "Tester" / "logs" / "fifo.log").c_str(), 0600), 0);
  set_mtime_ms(t.data / "Tester" / "logs" / "fifo.log", start + 5);
  write_bytes(t.tree.path() / "elsewhere.log", utf16le("Test passed"));
  // The link's target says "Test passed", so following it would make this run look finished.
  fs::create_symlink(t.tree.path() / "elsewhere.log", t.data / "Tester" / "logs" / "link.log");
  auto s = t.status();
  EXPECT_FALSE(s.log_tail.has_value());
  EXPECT_FALSE(s.test_finished);
}

TEST(BacktestStatus, FindsOnlyAReportOfThisRun) {
  Terminal t;
  t.file(t.data / "lrv_report.html", "old", start - 1);
  t.file(t.data / "LRV_report.htm", "other case", start + 10);
  t.file(t.data / "lrv_report.png", "picture", start + 10);
  t.file(t.data / "lrv_report.HTML", "other case", start + 10);
  fs::create_directories(t.data / "lrv_report.xml");
  EXPECT_FALSE(t.status().found_report.has_value());
  // A time equal to the start counts as this run's. The text closes no document but is accepted,
  // because the terminal is gone and will write no more.
  t.file(t.data / "lrv_report.htm", "report", start);
  EXPECT_EQ(t.status().found_report, (t.data / "lrv_report.htm").string());
  EXPECT_FALSE(backtest_status_at(no_such_pid, (t.tree.path() / "none").string(), start, start + 60'000)
                   .found_report.has_value());
}

TEST(BacktestStatus, WhileTheTerminalLivesAReportCountsOnceItsDocumentCloses) {
  // A tester may pause halfway through a report, and logs "Test passed" before it is written.
  const std::string whole = "<html><body><table><tr><td>1</td></tr></table></body>\r\n</html>\r\n";
  const std::string half = "<html><body><table><tr><td>1</td></tr>";
  std::string long_tail = whole;
  // The filler puts the opening tags far from the end, so the closing tag has to be found without
  // them nearby.
  long_tail.insert(long_tail.find("</body>"), std::string(5000, 'x'));
  struct Case {
    const char* label;
    std::string file;
    std::string bytes;
    bool alive;
    bool found;
  };
  for (const Case& c : {
           Case{"whole, just written", "lrv_report.htm", whole, true, true},
           Case{"whole UTF-16LE", "lrv_report.htm", utf16le(whole), true, true},
           Case{"whole, upper-case tag", "lrv_report.html", "<HTML><BODY>1</BODY></HTML>", true, true},
           Case{"whole after a long text", "lrv_report.htm", long_tail, true, true},
           Case{"XML", "lrv_report.xml", "<?xml?><Workbook><Row/></Workbook>\n", true, true},
           Case{"half, held still", "lrv_report.htm", half, true, false},
           Case{"half UTF-16LE", "lrv_report.htm", utf16le(half), true, false},
           Case{"closing tag of another element", "lrv_report.htm", "<html><body></body>", true, false},
           Case{"text after the closing tag", "lrv_report.htm", whole + "<p>", true, false},
           Case{"empty", "lrv_report.htm", "", true, false},
           Case{"half, terminal gone", "lrv_report.htm", half, false, true},
       }) {
    Terminal t;
    t.file(t.data / c.file, c.bytes, start + 5000);
    t.file(t.data / "Tester" / "logs" / "l.log", utf16le("final balance\r\nTest passed"), start);
    std::uint32_t pid = c.alive ? static_cast<std::uint32_t>(getpid()) : no_such_pid;
    // The report has then been unchanged for 60 s. A live terminal's half report must still not
    // count, so a quiet file is no proof of a complete one.
    auto status = t.status(pid, start + 65'000);
    EXPECT_TRUE(status.test_finished) << c.label;
    EXPECT_EQ(status.found_report.has_value(), c.found) << c.label;
    // report_closes looks at the file alone. The last case is found only because its terminal has
    // gone, so for it the answer stays false, hence the extra condition on alive.
    EXPECT_EQ(report_closes((t.data / c.file).string()), c.found && c.alive) << c.label;
  }
}

TEST(BacktestStatus, ATesterSlowToStartIsSaidSoAndItsRunGoesOn) {
  constexpr std::uint64_t bound = 180'000;
  auto self = static_cast<std::uint32_t>(getpid());
  Terminal t;
  fs::create_directories(t.data / "Tester" / "logs");
  // The bound is inclusive: nothing is said at 179,999 ms, the notice comes at 180,000 ms.
  EXPECT_FALSE(t.status(self, start + bound - 1).slow_start.has_value());
  auto slow = t.status(self, start + bound);
  ASSERT_TRUE(slow.slow_start.has_value());
  EXPECT_NE(slow.slow_start->find("has not started within 3 minutes"), std::string::npos) << *slow.slow_start;
  EXPECT_NE(slow.slow_start->find("the test goes on"), std::string::npos) << *slow.slow_start;
  EXPECT_TRUE(slow.running);
  // A gone terminal ends the run by itself; a tester that has logged lines is running its test.
  EXPECT_FALSE(t.status(no_such_pid, start + bound).slow_start.has_value());
  // One logged line is enough to silence the notice, even 900 s after the start.
  t.file(t.data / "Tester" / "logs" / "l.log", utf16le("Tester\tsynchronising history"), start + 10);
  EXPECT_FALSE(t.status(self, start + bound * 5).slow_start.has_value());
  // the report that comes after the bound is found like any other
  t.file(t.data / "lrv_report.htm", "<html><body></body></html>", start + bound + 20'000);
  auto late = t.status(self, start + bound + 20'000);
  EXPECT_TRUE(late.found_report.has_value());
  EXPECT_FALSE(late.slow_start.has_value());
}

TEST(BacktestStatus, UnderWineTheAgentLogsAreInTheDataFoldersPrefix) {
  TempFolder prefix;
  fs::path roaming = prefix.path() / "drive_c" / "users" / "trader" / "AppData" / "Roaming";
  fs::path data = prefix.path() / "drive_c" / "Program Files" / "MetaTrader 5";
  fs::create_directories(roaming / "MetaQuotes" / "Tester" / "MetaTrader 5" / "Agent-127.0.0.1-3000" /
                         "logs");
  fs::create_directories(data);
  ScopedEnv no_appdata("APPDATA", std::nullopt);
  ScopedEnv user("USER", "trader");
  // The data folder's last name, MetaTrader 5, also names its folder under MetaQuotes/Tester.
  // Without APPDATA that place is worked out from drive_c and USER. The first folder is listed
  // although it was not created.
  EXPECT_EQ(
      tester_log_folders(data.string()),
      (std::vector<std::string>{
          (data / "Tester" / "logs").string(),
          (roaming / "MetaQuotes" / "Tester" / "MetaTrader 5" / "Agent-127.0.0.1-3000" / "logs").string()}));
}

TEST(BacktestStatus, APortableTerminalsAgentLogsAreInItsOwnTesterFolder) {
  TempFolder prefix;
  fs::path install = prefix.path() / "drive_c" / "Program Files" / "MetaTrader 5";
  fs::create_directories(install / "Tester" / "Agent-127.0.0.1-3000" / "logs");
  fs::create_directories(install / "Tester" / "cache");
  ScopedEnv no_appdata("APPDATA", std::nullopt);
  ScopedEnv user("USER", "trader");
  EXPECT_EQ(tester_log_folders(install.string()),
            (std::vector<std::string>{(install / "Tester" / "logs").string(),
                                      (install / "Tester" / "Agent-127.0.0.1-3000" / "logs").string()}));
}

TEST(BacktestStatus, WithoutAppdataReadsOnlyTheDataFolderLogs) {
  Terminal t;
  t.file(t.agents / "Agent-1" / "logs" / "a.log", utf16le("agent"), start);
  // Replaces the fixture's value. The agent log is still on disk, but this tree has no drive_c
  // from which its place could be worked out.
  ScopedEnv no_appdata("APPDATA", std::nullopt);
  EXPECT_EQ(tester_log_folders(t.data.string()),
            std::vector<std::string>{(t.data / "Tester" / "logs").string()});
  EXPECT_FALSE(t.status().log_tail.has_value());
}

}  // namespace
}  // namespace lrv::tester
