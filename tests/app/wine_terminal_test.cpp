// MetaTrader 5 as it runs on Linux: the Windows build of the fake terminal and compiler installed
// under drive_c/Program Files of a fresh Wine prefix (~/.mt5, as MetaTrader's own installer makes
// it), keeping its data in its install folder, and run by Debian's wine with no APPDATA set.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "history/m1_export.h"
#include "lib/text_files.h"
#include "platform/process.h"
#include "symbols/symbols_export.h"
#include "symbols/symbols_read.h"
#include "terminal/common_folder.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_holder.h"
#include "terminal/terminal_processes.h"
#include "terminal/terminal_roots.h"
#include "tester/backtest_run.h"
#include "tester/backtest_status.h"
#include "tester/history_import.h"
#include "tester/import_status.h"
#include "tester/m1_export_start.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/other_instance.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/tester/import_fixture.h"

namespace {

namespace fs = std::filesystem;
using lrv::testing::in_other_instance;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;
using namespace std::chrono_literals;

constexpr std::int64_t jul1 = 1'719'792'000;  // 2024-07-01 00:00 UTC
const char* const windows_install = "C:\\Program Files\\MetaTrader 5";

#ifdef LRV_FAKE_TERMINAL_WINDOWS
const char* const windows_fake = LRV_FAKE_TERMINAL_WINDOWS;
#else
// Keeps install_fake compiling where the Windows build of the fake is absent; SetUp skips the
// tests there before the name is used.
const char* const windows_fake = "";
#endif

// Polls until the condition holds or the limit has passed. The condition runs at least once, and a
// first success returns without sleeping. It may run many times, so callers can store the last
// value they read in it, and the value that ended the wait is still there afterwards.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// Replaces the whole file and creates its folders first. Binary mode keeps the bytes as given, so
// a "\r\n" in the text stays exactly that.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Drops the carriage return that Windows programs put before the line feed, so their files compare
// equal to plain strings. A file that cannot be opened gives an empty list.
std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Gives each test its own home folder with a Wine prefix in it. The members set the paths and the
// environment before SetUp runs, so the boot there and the discovery in the tests already see the
// temporary home instead of the real one.
class WineTerminal : public ::testing::Test {
 protected:
  // Boots the prefix and fills the install folder. A failed ASSERT or the skip here keeps the test
  // body from running, so the tests may rely on a complete install.
  void SetUp() override {
#ifndef LRV_FAKE_TERMINAL_WINDOWS
    GTEST_SKIP() << "needs wine and mingw-w64";
#else
    lrv::platform::ProcessRun boot;
    // The inner sh makes the WINEPREFIX assignment hold for both commands. wineserver -w waits
    // until the prefix's server has ended, and the server writes the registry files out by then,
    // so the check for system.reg below does not come too early.
    std::string command = "WINEPREFIX='" + prefix_.string() + "' sh -c 'wineboot -i && wineserver -w'";
    ASSERT_EQ(lrv::platform::run_process({"/bin/sh", {"-c", command}, false}, false, boot), 0);
    ASSERT_EQ(boot.exit_code, 0);
    ASSERT_TRUE(fs::is_regular_file(prefix_ / "system.reg"));
    fs::create_directories(install_);
    for (const char* name : {"terminal64.exe", "metaeditor64.exe"}) {
      fs::copy_file(LRV_FAKE_TERMINAL_WINDOWS, install_ / name);
    }
    write_file(install_ / "MQL5" / "Experts" / "Trend" / "MyEA.ex5", "ex5");
    // The two inputs are what the report is checked against. run() sets Bars to 30 and leaves Lots
    // alone, so a report must show Bars=30 instead of the 20 here, and Lots=0.1 from this source.
    write_file(install_ / "MQL5" / "Experts" / "Trend" / "MyEA.mq5",
               "input double Lots = 0.1;\r\ninput int Bars = 20;\r\n");
    // With its own MQL5 and Config the install counts as portable. That is why the first test
    // expects the data folder to be the install folder and /portable among the terminal's
    // arguments.
    fs::create_directories(install_ / "Config");
    fs::create_directories(install_ / "Tester");
    // This is the C:\symbols.txt that settings() names, seen from the Linux side. Its two lines
    // are the two symbols the export test expects, EURUSDm first.
    write_file(prefix_ / "drive_c" / "symbols.txt",
               "EURUSDm;Forex\\Majors\\EURUSDm;1\nGBPUSDm;Forex\\Majors\\GBPUSDm;0\n");
    settings({});
#endif
  }

  // Ends whatever still runs in both prefixes, so a test that failed halfway leaves no Wine
  // processes behind. The results are ignored because there may be no server to end, and ~/.wine
  // exists in just one of the tests. It runs before the members are destroyed, while the prefix
  // paths are still valid.
  void TearDown() override {
    for (const auto& prefix : {prefix_, home_.path() / ".wine"}) {
      std::string command = "WINEPREFIX='" + prefix.string() + "' wineserver -k";
      lrv::platform::ProcessRun run;
      lrv::platform::run_process({"/bin/sh", {"-c", command}, false}, false, run);
    }
  }

  // Makes a further prefix in the way SetUp makes the first. A failed ASSERT returns from this
  // function alone; the calling test records the failure and goes on.
  static void boot(const fs::path& prefix) {
    lrv::platform::ProcessRun boot;
    std::string command = "WINEPREFIX='" + prefix.string() + "' sh -c 'wineboot -i && wineserver -w'";
    ASSERT_EQ(lrv::platform::run_process({"/bin/sh", {"-c", command}, false}, false, boot), 0);
    ASSERT_EQ(boot.exit_code, 0);
  }

  // The fake terminal and compiler in `dir`; portable when it holds its own MQL5 and Config.
  static void install_fake(const fs::path& dir, bool portable,
                           const std::map<std::string, std::string>& settings) {
    fs::create_directories(dir);
    for (const char* name : {"terminal64.exe", "metaeditor64.exe"}) {
      // Overwriting lets the same folder be installed twice, which the D: terminal needs: its
      // settings change between its first run and the later ones.
      fs::copy_file(windows_fake, dir / name, fs::copy_options::overwrite_existing);
    }
    if (portable) {
      for (const char* sub : {"MQL5", "Config", "Tester"}) fs::create_directories(dir / sub);
    }
    // The file holds exactly the settings passed in. Unlike settings(), nothing is added by
    // default, so a caller has to name the symbol list and the server itself.
    std::string text;
    for (const auto& [key, value] : settings) text += key + "=" + value + "\n";
    write_file(dir / "fake_terminal.conf", text);
  }

  // Starts a program as a user does: `wine` and its arguments in the prefix, from `cwd`.
  static int start_as_user(const fs::path& prefix, const fs::path& cwd, const std::string& args) {
    // exec puts wine in the shell's place, so the returned pid belongs to wine and the waits on it
    // follow the terminal instead of a shell. The cd decides where a bare terminal64.exe is looked
    // up. args is pasted in as shell text, so a Windows path needs its own quotes to keep its
    // backslashes.
    std::string command =
        "cd '" + cwd.string() + "' && WINEPREFIX='" + prefix.string() + "' exec wine " + args;
    int pid = 0;
    EXPECT_EQ(lrv::platform::start_process({"/bin/sh", {"-c", command}, false}, pid), 0);
    return pid;
  }

  // Writes the terminal's settings anew, as defaults overlaid with the extras. Passing
  // lifetime_ms=2000 replaces the 60000 and keeps the other three defaults. Nothing survives from
  // the call before, so settings({}) is the way back to the defaults after a test has slowed the
  // terminal down.
  void settings(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> all = {{"lifetime_ms", "60000"},
                                              {"symbols_list", "C:\\symbols.txt"},
                                              {"symbols_server", "Wine-Demo"},
                                              {"symbols_login", "777"}};
    for (const auto& [key, value] : extra) all[key] = value;
    std::string text;
    for (const auto& [key, value] : all) text += key + "=" + value + "\n";
    write_file(install_ / "fake_terminal.conf", text);
  }

  // The arguments of the terminal's newest run, as the Windows program read its command line.
  std::vector<std::string> newest_run_args() {
    // A run has a folder of its own under runs, and the one written last is taken. With no run in
    // the folder the answer is an empty list, which differs from the expected arguments and fails
    // the comparison.
    std::optional<fs::path> newest;
    for (const auto& entry : fs::directory_iterator(install_ / "runs")) {
      if (!newest || fs::last_write_time(entry.path()) > fs::last_write_time(*newest)) newest = entry.path();
    }
    return newest ? lines_of(*newest / "args.txt") : std::vector<std::string>{};
  }

  // The common test request. Trend\MyEA is the expert's path below MQL5\Experts, where SetUp put
  // the file. The single parameter overrides one input of the two, which shows that the other
  // keeps the value from the source.
  lrv::tester::TesterRun run() const {
    lrv::tester::TesterRun r;
    r.expert = "Trend\\MyEA";
    r.symbol = "EURUSD";
    r.period = "H1";
    r.model = 1;
    r.deposit = 10000;
    r.leverage = 100;
    r.from_date = "2025.01.01";
    r.to_date = "2025.02.01";
    r.params = {{"Bars", "30", "param"}};
    return r;
  }

  // Must stay the first member: the paths and the environment values below are built from it in
  // order of declaration. Being first, it is also destroyed last.
  TempFolder home_;
  fs::path prefix_ = home_.path() / ".mt5";
  fs::path install_ = prefix_ / "drive_c" / "Program Files" / "MetaTrader 5";
  std::string exe_ = (install_ / "terminal64.exe").string();
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_.path() / ".config").string()};
  ScopedEnv no_appdata_{"APPDATA", std::nullopt};
  // With no WINEPREFIX in the environment, the code under test has to work out the prefix from the
  // terminal's path. Where a test plays the user, it sets the variable for that one start.
  ScopedEnv no_prefix_{"WINEPREFIX", std::nullopt};
  ScopedEnv quiet_{"WINEDEBUG", "-all"};
  // Turns off Wine's .NET and HTML libraries, so wineboot does not stop to offer installing Mono
  // or Gecko.
  ScopedEnv no_mono_{"WINEDLLOVERRIDES", "mscoree,mshtml="};
};

TEST_F(WineTerminal, FoundRunStoppedExportedAndImportedThroughItsPrefix) {
  // Discovery: the portable install in the prefix of MetaTrader's Linux installer.
  auto found = lrv::discovery::discover_mt5();
  ASSERT_EQ(found.instances.size(), 1u);
  const auto& terminal = found.instances[0];
  EXPECT_EQ(terminal.data_dir, install_.string());
  EXPECT_EQ(terminal.terminal_exe, exe_);
  // The install folder is reported as Windows names it, while data_dir and terminal_exe are Linux
  // paths. Mixing the two forms up would break the comparisons here.
  EXPECT_EQ(terminal.install_dir, windows_install);
  EXPECT_TRUE(terminal.has_tester);
  const std::string data = terminal.data_dir;

  // A test to its stored report: the finishing lines come before the report.
  auto launch = lrv::tester::start_backtest(exe_, data, run());
  ASSERT_TRUE(launch.ok()) << launch.error();
  lrv::tester::BacktestStatus status;
  bool seen_running = false;
  // The wait ends with the report, or as soon as the run has stopped without finishing its test.
  // The second way out makes a failed run show at once, with its log, instead of after the full
  // minute.
  ASSERT_TRUE(eventually([&] {
    // Once true this stays true, because the terminal may have closed again by the time the report
    // is found.
    seen_running = seen_running || lrv::terminal_running(exe_);
    status = lrv::tester::backtest_status(launch.value().pid, data, launch.value().started_at_ms);
    return status.found_report.has_value() || (!status.running && !status.test_finished);
  }));
  ASSERT_TRUE(status.found_report.has_value()) << status.log_tail.value_or("no log");
  EXPECT_EQ(*status.found_report, (install_ / "lrv_report.htm").string());
  EXPECT_TRUE(status.test_finished);
  auto report = lrv::read_text_auto(*status.found_report, lrv::text_file_size);
  ASSERT_TRUE(report.has_value());
  // 30 is the value from run() and 0.1 the default in MyEA.mq5, so both an overridden and an
  // untouched input are seen to arrive.
  EXPECT_NE(report->find("Bars=30"), std::string::npos) << *report;
  EXPECT_NE(report->find("Lots=0.1"), std::string::npos) << *report;
  // The configuration's path has no spaces and reached the Windows program whole.
  // Its name is the start's own, in the folder without spaces.
  std::string config_arg = "/config:C:\\lorvane-studio-" + std::to_string(geteuid()) + "\\" +
                           std::filesystem::path(launch.value().ini_path).filename().string();
  EXPECT_TRUE(config_arg.ends_with(".ini") && config_arg.find("\\lrv_tester_") != std::string::npos)
      << config_arg;
  // Comparing the whole list also catches a path broken at a space, which would show up as an
  // extra argument.
  EXPECT_EQ(newest_run_args(), (std::vector<std::string>{config_arg, "/portable"}));
  EXPECT_TRUE(seen_running);

  // A long run: seen running (so a second start is refused), then stopped.
  settings({{"tester_log_lines", "600"}, {"tester_step_ms", "100"}});
  // 600 lines at 100 ms come to about 60 seconds, so the run cannot finish by itself before it is
  // stopped below.
  auto long_run = lrv::tester::start_backtest(exe_, data, run());
  ASSERT_TRUE(long_run.ok()) << long_run.error();
  // The stop has to meet a running terminal, so the test waits for one first. Afterwards both
  // views must agree that it is gone: the search by the terminal's path and the pid the start
  // returned.
  ASSERT_TRUE(eventually([&] { return lrv::terminal_running(exe_); }));
  EXPECT_TRUE(lrv::tester::kill_backtest(long_run.value().pid).ok());
  EXPECT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));
  EXPECT_TRUE(
      eventually([&] { return !lrv::platform::process_running(static_cast<int>(long_run.value().pid)); }));

  // The symbol export with a terminal already open, started as a user starts it: refused, the
  // user's terminal left running until the user closes it (the Close terminal button).
  settings({});
  int open_pid = 0;
  {
    // The variable is set for this one start, as in a user's shell. It is gone again before the
    // export below, which has to find the prefix without it.
    ScopedEnv prefix("WINEPREFIX", prefix_.string());
    auto wine = lrv::platform::find_program("wine");
    ASSERT_TRUE(wine.has_value());
    // No shell is involved here, so the Windows path with its space travels as a single argument
    // and needs no quoting.
    ASSERT_EQ(lrv::platform::start_process({*wine, {std::string(windows_install) + "\\terminal64.exe"}, true},
                                           open_pid),
              0);
  }
  ASSERT_TRUE(eventually([&] { return lrv::terminal_running(exe_); }));
  auto refused = lrv::symbols::start_symbols_export(exe_, data, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Close the MT5 terminal before export — it is already running.");
  // Refusing must not touch the terminal that is open. It ends through the close command on the
  // next line, and the same export call then succeeds.
  EXPECT_TRUE(lrv::platform::process_running(open_pid));
  EXPECT_TRUE(lrv::close_terminal_command(exe_, std::nullopt).value());
  EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(open_pid); }));
  ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));
  auto exported = lrv::symbols::start_symbols_export(exe_, data, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(exported.ok()) << exported.error();
  // The install path contains "Program Files", yet no argument to the compiler may contain a
  // space.
  for (const auto& arg : lines_of(install_ / "compiler_args.txt"))
    EXPECT_EQ(arg.find(' '), std::string::npos) << arg;
  std::optional<lrv::symbols::SymbolList> list;
  // The result is absent until the export of this very start has been written. The assignment
  // inside the condition keeps the list that ended the wait for the checks below.
  ASSERT_TRUE(eventually([&] {
    return (list = lrv::symbols::read_symbols_export(exported.value().started_at_ms, std::nullopt))
        .has_value();
  }));
  EXPECT_EQ(list->server, "Wine-Demo");
  ASSERT_EQ(list->symbols.size(), 2u);
  EXPECT_EQ(list->symbols[0].name, "EURUSDm");
  EXPECT_TRUE(fs::is_regular_file(install_ / "MQL5" / "Scripts" / "LRV" / "LrvExportSymbols.ex5"));
  // The import needs the terminal to itself. Without this wait it could meet the export's terminal
  // and be refused.
  ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));

  // History import through the common folder of the terminal's own prefix.
  fs::path cache = home_.path() / "cache";
  // Two ticks go into the cache, and two is the number the import must report at the end as "OK
  // ticks 2".
  lrv::testing::put_hour(cache, "EURUSD", jul1,
                         {lrv::testing::tick_at(0, 1.0834), lrv::testing::tick_at(59'999, 1.08341)});
  settings({{"lifetime_ms", "2000"}});
  // The range runs over two hours, while the cache was given just the first of them. The import
  // still has to succeed with the two ticks it finds.
  auto imported = lrv::tester::mt5_import_history(exe_, data, cache.string(), "EURUSD", "EURUSD.lrv",
                                                  "Dukascopy", "EURUSDm", 5, "ticks", jul1, jul1 + 7200, 2,
                                                  "eu", false, std::nullopt, std::nullopt);
  ASSERT_TRUE(imported.ok()) << imported.error();
  auto common = lrv::common_files_dir_of(exe_);
  ASSERT_TRUE(common.has_value());
  // The common folder must lie below the prefix that holds this terminal, since that is where a
  // program running in it looks.
  EXPECT_TRUE(common->starts_with((prefix_ / "drive_c" / "users").string())) << *common;
  std::optional<lrv::tester::ImportStatus> done;
  ASSERT_TRUE(eventually(
      [&] { return (done = lrv::tester::mt5_import_status(imported.value().started_at_ms)).has_value(); }));
  EXPECT_TRUE(done->ok) << done->message;
  EXPECT_TRUE(done->message.starts_with("OK ticks 2")) << done->message;
}

// A test started by an instance of the program that is gone (killed, or a second instance) is
// followed, kept from every script run, stopped and stored here; a script run in flight is never
// replaced by another, nor its terminal closed.
TEST_F(WineTerminal, RunsOutliveTheProgramAndNoRunEndsAnotherOnesTerminal) {
  auto found = lrv::discovery::discover_mt5();
  ASSERT_EQ(found.instances.size(), 1u);
  const std::string data = found.instances[0].data_dir;
  fs::path cache = home_.path() / "cache";
  lrv::testing::put_hour(cache, "EURUSD", jul1, {lrv::testing::tick_at(0, 1.0834)});
  // Starts the same import each time it is called, from this process or from another instance, so
  // the refusals below differ by the moment and not by the request.
  auto import = [&] {
    return lrv::tester::mt5_import_history(exe_, data, cache.string(), "EURUSD", "EURUSD.lrv", "Dukascopy",
                                           "EURUSDm", 5, "ticks", jul1, jul1 + 3600, 2, "eu", false,
                                           std::nullopt, std::nullopt);
  };
  const std::string close_first = "Close the MT5 terminal before export — it is already running.";

  settings({{"tester_log_lines", "600"}, {"tester_step_ms", "100"}});
  // The test is started elsewhere, so this process holds no handle of it. The pid and the start
  // time used from here on come from the record kept for the data folder.
  ASSERT_TRUE(in_other_instance([&] { return lrv::tester::start_backtest(exe_, data, run()).ok(); }));
  auto launch = lrv::tester::recorded_backtest(data);
  ASSERT_TRUE(launch.has_value());
  int pid = static_cast<int>(launch->pid);
  EXPECT_TRUE(lrv::terminal_running(exe_));
  EXPECT_TRUE(lrv::tester::backtest_status(launch->pid, data, launch->started_at_ms).running);
  // The test's terminal is that test's: every script start names it, and none offers to close it.
  const std::string test_running = "Test is running, please wait…";
  auto m1 = lrv::tester::start_m1_export(exe_, data, {"EURUSDm"}, jul1, jul1 + 3600, "", "");
  ASSERT_FALSE(m1.ok());
  EXPECT_EQ(m1.error(), test_running);
  auto symbols = lrv::symbols::start_symbols_export(exe_, data, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(symbols.ok());
  EXPECT_EQ(symbols.error(), test_running);
  auto imported = import();
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error(), test_running);
  // None of the three refused starts may have ended the test's terminal.
  EXPECT_TRUE(lrv::platform::process_running(pid));
  // Stopping works from an instance that did not start the run, and it also removes the record, as
  // the check two lines down shows.
  EXPECT_TRUE(lrv::tester::kill_backtest(launch->pid).ok());
  EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(pid); }));
  EXPECT_FALSE(lrv::tester::recorded_backtest(data).has_value());
  ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));

  // A test whose terminal ended while no instance ran is stored at the next start, once.
  settings({});
  ASSERT_TRUE(in_other_instance([&] { return lrv::tester::start_backtest(exe_, data, run()).ok(); }));
  launch = lrv::tester::recorded_backtest(data);
  ASSERT_TRUE(launch.has_value());
  // Waiting on the pid alone, without asking for the status, makes the status call below the first
  // look at a run that has already ended.
  ASSERT_TRUE(eventually([&] { return !lrv::platform::process_running(static_cast<int>(launch->pid)); }));
  auto status = lrv::tester::backtest_status(launch->pid, data, launch->started_at_ms);
  EXPECT_FALSE(status.running);
  EXPECT_EQ(status.found_report, (install_ / "lrv_report.htm").string());
  // Forgetting succeeds once and tells who was first. The other instance gets true and this one
  // false, so a caller that stores a result after true stores it a single time even with two
  // instances open.
  EXPECT_TRUE(in_other_instance([&] { return lrv::tester::forget_backtest(launch->pid, data); }));
  EXPECT_FALSE(lrv::tester::forget_backtest(launch->pid, data));
  ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));

  // A test started by a program whose console closes (its whole group hung up) runs to its report.
  settings({{"tester_log_lines", "60"}, {"tester_step_ms", "100"}});
  // The child tells through this pipe whether its start worked, since its own memory is not
  // visible to the parent after fork.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t program = fork();
  if (program == 0) {
    // A group of its own lets the signal below reach the child and whatever stayed in its group,
    // without hitting the test runner.
    setpgid(0, 0);
    char started = lrv::tester::start_backtest(exe_, data, run()).ok() ? 1 : 0;
    // _exit leaves the child without running the destructors and exit handlers it copied from the
    // test runner, which would act on the parent's folders.
    if (write(ready[1], &started, 1) != 1) _exit(1);
    // The child must not return into the rest of the test. It stays alive here, like a program
    // with its window open, until the signal ends it.
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read return
  // 0 instead of blocking forever.
  close(ready[1]);
  char started = 0;
  ASSERT_EQ(read(ready[0], &started, 1), 1);
  close(ready[0]);
  ASSERT_EQ(started, 1);
  launch = lrv::tester::recorded_backtest(data);
  ASSERT_TRUE(launch.has_value());
  // A negative pid addresses the whole process group, which is what a closing console does. The
  // tester run must survive this to reach its report.
  ASSERT_EQ(kill(-program, SIGHUP), 0);
  // Reaps the child and proves that it is gone before the run is followed from this process.
  ASSERT_EQ(waitpid(program, nullptr, 0), program);
  lrv::tester::BacktestStatus hung_up;
  ASSERT_TRUE(eventually([&] {
    hung_up = lrv::tester::backtest_status(launch->pid, data, launch->started_at_ms);
    return hung_up.found_report.has_value() || (!hung_up.running && !hung_up.test_finished);
  }));
  EXPECT_TRUE(hung_up.found_report.has_value()) << hung_up.log_tail.value_or("no log");
  EXPECT_TRUE(lrv::tester::forget_backtest(launch->pid, data));
  ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));

  // An M1 export in flight: a second export and an import are refused, its terminal lives on.
  settings({{"m1_export_ms", "20000"}});
  // 20 seconds of export leave time for the refused starts below while its terminal is still
  // working.
  auto first = lrv::tester::start_m1_export(exe_, data, {"EURUSDm"}, jul1, jul1 + 3600, "", "");
  ASSERT_TRUE(first.ok()) << first.error();
  int export_pid = static_cast<int>(first.value().pid);
  EXPECT_TRUE(lrv::terminal_running(exe_));
  auto second = lrv::tester::start_m1_export(exe_, data, {"GBPUSDm"}, jul1, jul1 + 3600, "", "");
  ASSERT_FALSE(second.ok());
  auto test = lrv::tester::start_backtest(exe_, data, run());
  ASSERT_FALSE(test.ok());
  // The holder is an export and not a test, so the answer is the general one about a running
  // terminal, unlike the "Test is running" text above.
  EXPECT_EQ(test.error(),
            "Terminal is already running. Close it — a test starts only with terminal startup.");
  EXPECT_TRUE(in_other_instance([&] { return !import().ok(); }));
  auto import_here = import();
  ASSERT_FALSE(import_here.ok());
  // The import is refused for the common folder, which the export in flight uses to exchange files
  // with its script. Part of the text is compared, as the rest may vary.
  EXPECT_NE(import_here.error().find("still uses the common folder"), std::string::npos)
      << import_here.error();
  EXPECT_TRUE(lrv::platform::process_running(export_pid));
  // Ends the export early so that the test does not wait out its 20 seconds.
  lrv::platform::end_process(export_pid);
  EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(export_pid); }));
}

// Sets up three terminals that are easy to confuse and then runs the cases against them: the
// portable one on C: in ~/.mt5, one on D: in the same prefix, and a portable one in ~/.wine. The
// first two share a common folder but not a data folder; the third shares neither.
TEST_F(WineTerminal, SeveralPrefixesDrivesUsersStartsAndRunsAtOnce) {
  // ~/.wine, made by any wine run, holds a Common folder and a portable terminal of its own, and a
  // data folder of the user the prefix was copied from.
  fs::path wine = home_.path() / ".wine";
  boot(wine);
  fs::path wine_install = wine / "drive_c" / "Program Files" / "MT5 Wine";
  std::string wine_exe = (wine_install / "terminal64.exe").string();
  // Each terminal has its own server name and its own symbols, so a list read from the wrong one
  // gives itself away.
  install_fake(
      wine_install, true,
      {{"lifetime_ms", "60000"}, {"symbols_list", "C:\\symbols.txt"}, {"symbols_server", "Other-Live"}});
  write_file(wine / "drive_c" / "symbols.txt", "XAUUSDw;Metals\\XAUUSDw;1\n");
  std::string user = lrv::wine_user();
  fs::path wine_common = wine / "drive_c" / "users" / user / "AppData" / "Roaming" / "MetaQuotes" /
                         "Terminal" / "Common" / "Files";
  fs::create_directories(wine_common);
  fs::path old_data = wine / "drive_c" / "users" / "olduser" / "AppData" / "Roaming" / "MetaQuotes" /
                      "Terminal" / "0123456789ABCDEF0123456789ABCDEF";
  // origin.txt names the install folder that a data folder belongs to, in UTF-16. The install it
  // names is created below, so a missing install cannot be what keeps this folder out of the
  // results; it belongs to another user.
  write_file(old_data / "origin.txt", lrv::testing::utf16le("C:\\Program Files\\MT5 Old"));
  fs::create_directories(old_data / "MQL5");
  install_fake(wine / "drive_c" / "Program Files" / "MT5 Old", false, {});

  // ~/.mt5 has a D: drive (winecfg's link to another disk) with a terminal in main mode, run once.
  fs::path disk = home_.path() / "disk";
  install_fake(disk / "MT5D", false,
               {{"lifetime_ms", "60000"}, {"symbols_list", "D:\\symbols.txt"}, {"symbols_server", "D-Demo"}});
  write_file(disk / "symbols.txt", "EURUSDd;Forex\\EURUSDd;1\n");
  // Wine finds its drives as links in dosdevices, so this link alone makes the folder appear as
  // D:.
  fs::create_directory_symlink(disk, prefix_ / "dosdevices" / "d:");
  // A lifetime of half a second makes the first run end by itself. The run is needed because a
  // terminal in main mode keeps its data below the user's profile, and that folder has to exist
  // before discovery looks for it.
  write_file(disk / "MT5D" / "fake_terminal.conf", "lifetime_ms=500\n");
  int first = start_as_user(prefix_, home_.path(), "'D:\\MT5D\\terminal64.exe'");
  ASSERT_TRUE(eventually([&] { return !lrv::platform::process_running(first); }));
  // Puts the long lifetime and the symbol list back, which the short first run had replaced.
  install_fake(disk / "MT5D", false,
               {{"lifetime_ms", "60000"}, {"symbols_list", "D:\\symbols.txt"}, {"symbols_server", "D-Demo"}});
  fs::path mt5_terminals =
      prefix_ / "drive_c" / "users" / user / "AppData" / "Roaming" / "MetaQuotes" / "Terminal";
  // Uses the path through the drive link and not the one through the disk folder. It has to be the
  // same spelling that discovery returns, because the two are compared as text below.
  std::string d_exe = (prefix_ / "dosdevices" / "d:" / "MT5D" / "terminal64.exe").string();
  // Sorted, because a directory is read in no fixed order and two listings are compared with each
  // other.
  auto folders_of_mt5 = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mt5_terminals)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };

  auto found = lrv::discovery::discover_mt5();
  // Points into found.instances, so that list must not change while the cases run. It stays null
  // when the terminal was not found, and the cases that use it check for that first.
  const lrv::discovery::TerminalInstance* on_d = nullptr;
  for (const auto& t : found.instances) {
    if (t.terminal_exe == d_exe) on_d = &t;
  }
  fs::path cache = home_.path() / "cache";
  for (const char* symbol : {"EURUSD", "GBPUSD"}) {
    lrv::testing::put_hour(cache, symbol, jul1,
                           {lrv::testing::tick_at(0, 1.0834), lrv::testing::tick_at(59'999, 1.08341)});
  }
  // The target symbol is the feed name with ".lrv" added. This is the name that later shows up in
  // the parameter file, where EURUSD reads symbol=EURUSD.lrv.
  auto import = [&](const std::string& exe, const std::string& data, const std::string& feed) {
    return lrv::tester::mt5_import_history(exe, data, cache.string(), feed, feed + ".lrv", "Dukascopy", "", 5,
                                           "ticks", jul1, jul1 + 7200, 2, "eu", false, std::nullopt,
                                           std::nullopt);
  };

  // The check returns nothing, so ASSERT can be used in it. A failure leaves that one case and the
  // loop carries on with the next.
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  // The order matters. The cases share terminals, settings and files: the symbol list of the D:
  // terminal exported in the second case is read again in a later one, and the last case takes a
  // drive away from the prefix. A case that changes the settings puts the defaults back at its
  // end.
  const Case cases[] = {
      {"another user's folder of a copied prefix is not offered",
       [&] {
         std::vector<std::string> data;
         for (const auto& t : found.instances) data.push_back(t.data_dir);
         EXPECT_EQ(std::count(data.begin(), data.end(), old_data.string()), 0);
         // The three are the portable installs of both prefixes and the one on D:. The old user's
         // folder would make a fourth.
         EXPECT_EQ(found.instances.size(), 3u);
         ASSERT_NE(on_d, nullptr);
         EXPECT_EQ(on_d->install_dir, "D:\\MT5D");
         EXPECT_TRUE(on_d->data_dir.starts_with(mt5_terminals.string())) << on_d->data_dir;
       }},
      {"a D: terminal runs in its prefix, keeps its data folder and talks through that prefix's common "
       "folder",
       [&] {
         ASSERT_NE(on_d, nullptr);
         // If the terminal were started in a different mode or under another path, it would create
         // a second data folder. The listing before and after must therefore be equal.
         auto before = folders_of_mt5();
         auto exported = lrv::symbols::start_symbols_export(d_exe, on_d->data_dir, std::nullopt, std::nullopt,
                                                            std::nullopt);
         ASSERT_TRUE(exported.ok()) << exported.error();
         std::optional<lrv::symbols::SymbolList> list;
         ASSERT_TRUE(eventually([&] {
           // Passing the executable selects the common folder of that terminal's prefix. The check
           // on wine_common below makes sure that nothing was written to the other one.
           return (list =
                       lrv::symbols::read_symbols_export(exported.value().started_at_ms, std::nullopt, d_exe))
               .has_value();
         }));
         EXPECT_EQ(list->server, "D-Demo");
         EXPECT_EQ(folders_of_mt5(), before);
         EXPECT_FALSE(fs::exists(wine_common / "lrv_symbols.csv"));
         EXPECT_TRUE(fs::is_regular_file(fs::path(on_d->data_dir) / "MQL5" / "Scripts" / "LRV" /
                                         "LrvExportSymbols.ex5"));
         // Later cases start this terminal again and need it closed.
         ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(d_exe); }));
       }},
      {"a terminal started from its own folder is seen running and closed",
       [&] {
         // The command line holds a bare file name here, so the terminal can be matched to its
         // full path only with the help of the folder it was started from.
         int pid = start_as_user(prefix_, install_, "terminal64.exe /portable");
         ASSERT_TRUE(eventually([&] { return lrv::terminal_running(exe_); }));
         EXPECT_TRUE(lrv::close_terminal(exe_).value());
         EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(pid); }));
       }},
      {"two imports at once in two prefixes, a third on a busy common folder refused",
       [&] {
         ASSERT_NE(on_d, nullptr);
         // Slower stages keep the first import in flight long enough for the second and third to
         // be tried against it.
         settings({{"lifetime_ms", "20000"}, {"import_stage_ms", "1500"}});
         auto a = import(exe_, install_.string(), "EURUSD");
         ASSERT_TRUE(a.ok()) << a.error();
         // A different terminal with a different data folder, but the same prefix and so the same
         // common folder, where it would overwrite the parameters of the running import.
         auto busy = import(d_exe, on_d->data_dir, "GBPUSD");
         ASSERT_FALSE(busy.ok());
         EXPECT_NE(busy.error().find("still uses the common folder"), std::string::npos) << busy.error();
         auto b = import(wine_exe, wine_install.string(), "GBPUSD");
         ASSERT_TRUE(b.ok()) << b.error();
         std::optional<lrv::tester::ImportStatus> done_a, done_b;
         // The two are polled in turn, and one that has its result is not read again. The wait
         // ends when both have finished.
         ASSERT_TRUE(eventually([&] {
           if (!done_a) done_a = lrv::tester::mt5_import_status(a.value().started_at_ms, exe_);
           if (!done_b) done_b = lrv::tester::mt5_import_status(b.value().started_at_ms, wine_exe);
           return done_a && done_b;
         }));
         EXPECT_TRUE(done_a->message.starts_with("OK ticks 2")) << done_a->message;
         EXPECT_TRUE(done_b->message.starts_with("OK ticks 2")) << done_b->message;
         // The parameter files are read after the end on purpose. Each must still name its own
         // import, which shows that neither the refused one nor the one in the other prefix wrote
         // over it.
         auto params = [](const std::string& common) {
           return lines_of(fs::path(common) / "LRV" / "lrv_import_params.txt");
         };
         auto a_params = params(*lrv::common_files_dir_of(exe_));
         auto b_params = params(wine_common.string());
         EXPECT_NE(std::find(a_params.begin(), a_params.end(), "symbol=EURUSD.lrv"), a_params.end());
         EXPECT_NE(std::find(b_params.begin(), b_params.end(), "symbol=GBPUSD.lrv"), b_params.end());
         // The terminals may outlive their imports, so they are closed here before the next case
         // starts them.
         lrv::close_terminal(exe_);
         lrv::close_terminal(wine_exe);
         settings({});
       }},
      {"two tester runs started together in two terminals of one prefix each run their own test",
       [&] {
         ASSERT_NE(on_d, nullptr);
         // The first reads its configuration after the second has been started.
         settings({{"config_read_ms", "4000"}});
         // The second expert exists in the D: terminal's data folder alone, so a run that picked
         // up the other terminal's configuration could not pass for this one.
         write_file(fs::path(on_d->data_dir) / "MQL5" / "Experts" / "Trend" / "Other.ex5", "ex5");
         lrv::tester::TesterRun other = run();
         other.expert = "Trend\\Other";
         other.symbol = "GBPUSD";
         auto a = lrv::tester::start_backtest(exe_, install_.string(), run());
         auto b = lrv::tester::start_backtest(d_exe, on_d->data_dir, other);
         ASSERT_TRUE(a.ok() && b.ok()) << (a.ok() ? b.error() : a.error());
         // Both terminals see the same C: drive. With one shared file name, the second start would
         // replace the configuration that the first has yet to read.
         EXPECT_NE(a.value().ini_path, b.value().ini_path);
         std::optional<std::string> report_a, report_b;
         ASSERT_TRUE(eventually([&] {
           if (!report_a)
             report_a =
                 lrv::tester::backtest_status(a.value().pid, install_.string(), a.value().started_at_ms)
                     .found_report;
           if (!report_b)
             report_b = lrv::tester::backtest_status(b.value().pid, on_d->data_dir, b.value().started_at_ms)
                            .found_report;
           return report_a && report_b;
         }));
         auto text_a = lrv::read_text_auto(*report_a, lrv::text_file_size).value_or("");
         auto text_b = lrv::read_text_auto(*report_b, lrv::text_file_size).value_or("");
         // Report a must name MyEA and EURUSD, report b Other and GBPUSD. Swapped or shared
         // configurations would fail here.
         EXPECT_NE(text_a.find("MyEA"), std::string::npos) << text_a;
         EXPECT_NE(text_a.find("EURUSD"), std::string::npos) << text_a;
         EXPECT_NE(text_b.find("Other"), std::string::npos) << text_b;
         EXPECT_NE(text_b.find("GBPUSD"), std::string::npos) << text_b;
         lrv::close_terminal(exe_);
         lrv::close_terminal(d_exe);
         settings({});
       }},
      {"two terminals of one prefix keep their own symbol lists after a restart",
       [&] {
         ASSERT_NE(on_d, nullptr);
         // A run of the program that has ended since: it exports the C: terminal's list.
         EXPECT_TRUE(in_other_instance([&] {
           auto exported = lrv::symbols::start_symbols_export(exe_, install_.string(), std::nullopt,
                                                              std::nullopt, std::nullopt);
           // The other instance waits until the list can be read, so the export is complete when
           // that instance ends.
           return exported.ok() && eventually([&] {
                    return lrv::symbols::read_symbols_export(exported.value().started_at_ms, std::nullopt,
                                                             exe_)
                        .has_value();
                  });
         }));
         ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));
         // A start time of 0 ties the read to no particular run. The list of the D: terminal dates
         // from the second case; the C: export since then went through the same common folder and
         // must not have replaced it.
         auto of_c = lrv::symbols::read_symbols_export(0, std::nullopt, exe_);
         auto of_d = lrv::symbols::read_symbols_export(0, std::nullopt, d_exe);
         ASSERT_TRUE(of_c && of_d);
         EXPECT_EQ(of_c->server, "Wine-Demo");
         EXPECT_EQ(of_d->server, "D-Demo");
       }},
      {"an import begun by a run of the program that has ended holds the common folder",
       [&] {
         ASSERT_NE(on_d, nullptr);
         // The slow configuration read and the slow stages keep the import going after the
         // instance that began it has ended.
         settings({{"lifetime_ms", "20000"}, {"import_stage_ms", "1500"}, {"config_read_ms", "3000"}});
         EXPECT_TRUE(in_other_instance([&] { return import(exe_, install_.string(), "GBPUSD").ok(); }));
         // the run's name, as the instance that started it wrote it for the script
         fs::path exchange = fs::path(*lrv::common_files_dir_of(exe_)) / "LRV";
         std::string run_line = lines_of(exchange / "lrv_import_params.txt").at(0);
         ASSERT_TRUE(run_line.starts_with("run=")) << run_line;
         // Skips the four characters of "run=", so "run=42" gives 42. With this number the import
         // can be followed from a process that never had the start's answer.
         std::uint64_t run = std::stoull(run_line.substr(4));
         auto busy = import(d_exe, on_d->data_dir, "EURUSD");
         ASSERT_FALSE(busy.ok());
         EXPECT_NE(busy.error().find("still uses the common folder"), std::string::npos) << busy.error();
         std::optional<lrv::tester::ImportStatus> done;
         ASSERT_TRUE(
             eventually([&] { return (done = lrv::tester::mt5_import_status(run, exe_)).has_value(); }));
         EXPECT_TRUE(done->message.starts_with("OK ticks 2")) << done->message;
         auto params = lines_of(exchange / "lrv_import_params.txt");
         // The refused EURUSD import must have stopped before writing its parameters, so the file
         // still names GBPUSD.
         EXPECT_NE(std::find(params.begin(), params.end(), "symbol=GBPUSD.lrv"), params.end());
         lrv::close_terminal(exe_);
         settings({});
       }},
      {"an M1 export's status reads the done file of its own run, never that of the run after it",
       [&] {
         // Two one-minute bars, at jul1 and 60 seconds later. The two end times used below fall on
         // either side of the second bar.
         write_file(prefix_ / "drive_c" / "bars.txt", "EURUSDm;" + std::to_string(jul1) +
                                                          ";1;1;1;1\nEURUSDm;" + std::to_string(jul1 + 60) +
                                                          ";1;1;1;1\n");
         settings({{"m1_bars", "C:\\bars.txt"}});
         // The exports need a terminal that is not running, whatever the cases before this one
         // left open.
         lrv::close_terminal(exe_);
         ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));
         // Runs an export to its status; answers the run's name and its bar count (-1 without).
         auto export_run = [&](std::int64_t to) -> std::pair<std::uint64_t, std::int64_t> {
           auto launch = lrv::tester::start_m1_export(exe_, install_.string(), {"EURUSDm"}, jul1, to, "", "");
           EXPECT_TRUE(launch.ok()) << launch.error();
           if (!launch.ok()) return {0, -1};
           std::uint64_t run = launch.value().started_at_ms;
           std::optional<lrv::history::M1ExportStatus> done;
           EXPECT_TRUE(
               eventually([&] { return (done = lrv::history::m1_export_status(run, exe_)).has_value(); }));
           // A status belongs to one run number exactly. Asking for the next number must find
           // nothing, although a done file is there.
           EXPECT_FALSE(lrv::history::m1_export_status(run + 1, exe_));
           // The next export would be refused while this terminal is still closing.
           EXPECT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));
           EXPECT_TRUE(done && done->ok) << (done ? done->message : "no status");
           return {run, done && done->ok ? done->bars : -1};
         };
         // The end one hour on takes in both bars. In the second run the end is jul1 + 30, before
         // the bar at jul1 + 60, so one bar remains. The different counts show which run a status
         // came from.
         auto [first_run, first_bars] = export_run(jul1 + 3600);
         EXPECT_EQ(first_bars, 2);
         auto [second_run, second_bars] = export_run(jul1 + 30);
         EXPECT_EQ(second_bars, 1);
         EXPECT_NE(second_run, first_run);
         // the second run's done file, left in the folder, is no result of the first
         EXPECT_FALSE(lrv::history::m1_export_status(first_run, exe_));
         settings({});
       }},
      {"two pages, one test",
       [&] {
         // page X starts the test; page Y asks who holds the terminal, starts, and closes
         settings({{"tester_log_lines", "40"}, {"tester_step_ms", "100"}});
         // 40 lines at 100 ms give the test about 4 seconds, time enough for the second page's
         // attempts.
         auto x = lrv::tester::start_backtest(exe_, install_.string(), run());
         ASSERT_TRUE(x.ok()) << x.error();
         int pid = static_cast<int>(x.value().pid);
         ASSERT_TRUE(eventually([&] { return lrv::platform::process_running(pid); }));
         // The second page learns from this answer that a test holds the terminal, and the pid is
         // the one the first page was given.
         auto holder = lrv::terminal_holder(exe_);
         EXPECT_EQ(holder.kind, lrv::TerminalHolder::Kind::test);
         EXPECT_EQ(holder.pid, pid);
         auto y = lrv::tester::start_backtest(exe_, install_.string(), run());
         ASSERT_FALSE(y.ok());
         EXPECT_EQ(y.error(), "Test is running, please wait…");
         // The close command for the button refuses while a test holds the terminal, and the test
         // has to be still running afterwards.
         auto closed = lrv::close_terminal_command(exe_, std::nullopt);
         ASSERT_FALSE(closed.ok());
         EXPECT_EQ(closed.error(), "Test is running, please wait…");
         EXPECT_TRUE(lrv::platform::process_running(pid));
         std::optional<std::string> report;
         ASSERT_TRUE(eventually([&] {
           return (report =
                       lrv::tester::backtest_status(x.value().pid, install_.string(), x.value().started_at_ms)
                           .found_report)
               .has_value();
         }));
         // The first page to forget the run gets true, the second false, so the two pages cannot
         // both take the same result as new.
         EXPECT_TRUE(lrv::tester::forget_backtest(x.value().pid, install_.string()));
         EXPECT_FALSE(lrv::tester::forget_backtest(x.value().pid, install_.string()));
         ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));
         settings({});
       }},
      {"the trader opens the terminal during the compile",
       [&] {
         // a metaeditor under Wine takes seconds; the trader opens the terminal meanwhile
         settings({{"compile_ms", "4000"}});
         const std::string close_first = "Close the MT5 terminal before export — it is already running.";
         using Start = std::function<lrv::Result<lrv::history::ScriptLaunch>()>;
         const std::pair<const char*, Start> starts[] = {
             {"symbol export",
              [&] {
                return lrv::symbols::start_symbols_export(exe_, install_.string(), std::nullopt, std::nullopt,
                                                          std::nullopt);
              }},
             {"history import", [&] { return import(exe_, install_.string(), "EURUSD"); }},
         };
         for (const auto& [name, start] : starts) {
           SCOPED_TRACE(name);
           // Without the compiled script the start has to compile again. Removing the argument
           // file as well makes its return the sign that this round's compile has begun.
           fs::remove(install_ / "MQL5" / "Scripts" / "LRV" / "LrvExportSymbols.ex5");
           fs::remove(install_ / "compiler_args.txt");
           std::optional<lrv::Result<lrv::history::ScriptLaunch>> answer;
           // The start does not return until the compile is over, so it runs in a thread of its
           // own while the terminal is opened here.
           std::thread starter([&] { answer = start(); });
           bool compiling = eventually([&] { return fs::exists(install_ / "compiler_args.txt"); });
           int trader = compiling ? start_as_user(prefix_, install_, "terminal64.exe /portable") : 0;
           // Must come before the ASSERTs. They return from the case on failure, and destroying a
           // thread that has not been joined ends the whole program.
           starter.join();
           ASSERT_TRUE(compiling) << "the compile never began";
           ASSERT_TRUE(answer.has_value());
           ASSERT_FALSE(answer->ok());
           // The terminal was closed when the start began, so this answer shows that the start
           // looks again after compiling and before it launches anything.
           EXPECT_EQ(answer->error(), close_first);
           EXPECT_TRUE(lrv::platform::process_running(trader));
           // A terminal opened by hand is told apart from one that a test holds, and the refused
           // start has left it running.
           EXPECT_EQ(lrv::terminal_holder(exe_).kind, lrv::TerminalHolder::Kind::trader);
           lrv::close_terminal(exe_);
           ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));
         }
         settings({});
       }},
      {"a tester that starts after the limit",
       [&] {
         settings({{"tester_start_ms", "6000"}});
         auto launch = lrv::tester::start_backtest(exe_, install_.string(), run());
         ASSERT_TRUE(launch.ok()) << launch.error();
         auto l = launch.value();
         ASSERT_TRUE(eventually([&] { return lrv::platform::process_running(static_cast<int>(l.pid)); }));
         // seen past the limit before its tester has logged anything: said slow, the run kept
         auto slow = lrv::tester::backtest_status_at(l.pid, install_.string(), l.started_at_ms,
                                                     l.started_at_ms + 180'001);
         EXPECT_TRUE(slow.running);
         ASSERT_TRUE(slow.slow_start.has_value());
         // Being slow is a message and not an end: the record stays and the terminal still counts
         // as held by the test. The wait below shows that the report arrives after all.
         EXPECT_TRUE(lrv::tester::recorded_backtest(install_.string()).has_value());
         EXPECT_EQ(lrv::terminal_holder(exe_).kind, lrv::TerminalHolder::Kind::test);
         std::optional<std::string> report;
         ASSERT_TRUE(eventually([&] {
           return (report =
                       lrv::tester::backtest_status(l.pid, install_.string(), l.started_at_ms).found_report)
               .has_value();
         }));
         EXPECT_TRUE(lrv::tester::forget_backtest(l.pid, install_.string()));
         ASSERT_TRUE(eventually([&] { return !lrv::terminal_running(exe_); }));
         settings({});
       }},
      {"a prefix without Z: gets its start files on its own C: drive",
       [&] {
         // Z: is the drive through which Wine shows the whole Linux file system. The link is not
         // put back, which is why this case stands last.
         fs::remove(prefix_ / "dosdevices" / "z:");
         auto launch = lrv::tester::start_backtest(exe_, install_.string(), run());
         ASSERT_TRUE(launch.ok()) << launch.error();
         lrv::tester::BacktestStatus status;
         ASSERT_TRUE(eventually([&] {
           status = lrv::tester::backtest_status(launch.value().pid, install_.string(),
                                                 launch.value().started_at_ms);
           return status.found_report.has_value() || (!status.running && !status.test_finished);
         }));
         EXPECT_TRUE(status.found_report.has_value()) << status.log_tail.value_or("no log");
       }},
  };
  for (const Case& c : cases) {
    // Adds the case's name to any failure inside it, since the lambdas do not report which case
    // they belong to.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

}  // namespace
