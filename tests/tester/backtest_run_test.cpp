/*
 * Takes a backtest from launch to end against a fake terminal run as a real process. The fixture
 * points APPDATA and XDG_CONFIG_HOME into a temporary tree, so terminals are searched for and runs
 * recorded there. start_backtest returns pid, ini path and start time, and backtest_status judges
 * process, logs and report by the pid and time. Later tests go by the record on disk, as another
 * instance of the program must. A terminal with a live run refuses a new start, so tests that
 * launch twice on one wait for the first process to go.
 */
#include "tester/backtest_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "lib/text_files.h"
#include "platform/process.h"
#include "symbols/symbols_export.h"
#include "terminal/accounts.h"
#include "terminal/started_runs.h"
#include "terminal/terminal_processes.h"
#include "tester/backtest_status.h"
#include "tester/m1_export_start.h"
#include "tester/tester_inputs.h"
#include "tests/fake_terminal/fake_install.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/other_instance.h"
#include "tests/support/scoped_env.h"

namespace lrv::tester {
namespace {

namespace fs = std::filesystem;
using lrv::testing::in_other_instance;
using lrv::testing::read_bytes;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;
using lrv::testing::utf16le;
using lrv::testing::write_bytes;

// A Wine-style prefix with one terminal data folder and the fake terminal
// installed where its origin.txt points.
struct FakeMt5 {
  // Members are initialised in this order and the paths build on one another, so tree has to stay
  // first. It is then also destroyed last, after both environment overrides.
  TempFolder tree;
  fs::path drive_c = tree.path() / "drive_c";
  fs::path appdata = drive_c / "users" / "trader" / "AppData" / "Roaming";
  fs::path data = appdata / "MetaQuotes" / "Terminal" / "D0E8209F77C8CF37AD8BF550E51FF075";
  ScopedEnv env{"APPDATA", appdata.string()};
  ScopedEnv config{"XDG_CONFIG_HOME", (tree.path() / "config").string()};
  lrv::testing::FakeInstall install;

  explicit FakeMt5(std::map<std::string, std::string> settings = std::map<std::string, std::string>()) {
    // C: stands for drive_c, so this names drive_c/Program Files/Fake Broker, the folder of the
    // install below. If the two differ, the terminal is not discovered and its start is refused.
    write_bytes(data / "origin.txt", utf16le("C:\\Program Files\\Fake Broker\\"));
    write_bytes(data / "MQL5" / "Experts" / "Trend" / "MyEA.ex5", "ex5");
    fs::create_directories(data / "Tester");
    settings["data_dir"] = data.string();
    install = lrv::testing::make_fake_install((drive_c / "Program Files" / "Fake Broker").string(), settings);
  }

  // The group row is a heading and no input: read_ea_inputs gives two inputs after such a run, not
  // three.
  TesterRun run() const {
    TesterRun r;
    r.expert = "Trend\\MyEA";
    r.symbol = "EURUSD";
    r.period = "H1";
    r.model = 1;
    r.deposit = 10000;
    r.leverage = 100;
    r.from_date = "2025.01.01";
    r.to_date = "2025.02.01";
    r.login = "5550001";
    r.server = "Fake-Demo";
    r.params = {{"Entry", "", "group"}, {"Lots", "0.1", ""}, {"Period", "14", ""}};
    return r;
  }

  // Polls like the page does until a report is found or the terminal is gone;
  // notes the report's size right after each answer that names one.
  BacktestStatus poll(const BacktestLaunch& launch, std::vector<std::uintmax_t>* sizes = nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      auto s = backtest_status(launch.pid, data.string(), launch.started_at_ms);
      if (sizes && s.found_report) sizes->push_back(fs::file_size(*s.found_report));
      // A dead process alone does not end the loop. Once the log says that the test finished,
      // polling goes on for the report until the deadline; gone and unfinished means that none
      // will come.
      if (s.found_report || (!s.running && !s.test_finished)) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }
};

// Waits up to 500 times 10 ms, about 5 s. The last check decides, so a process that ends during
// the final sleep still counts as gone.
bool wait_until_gone(int pid) {
  for (int i = 0; i < 500 && platform::process_running(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !platform::process_running(pid);
}

// Both starts fall within the 1.5 s before the first terminal reads its ini. With one shared ini
// path it would read the second run's settings and report Other on GBPUSD, so the paths have to
// differ.
TEST(RunBacktest, TwoTerminalsOfOnePrefixStartedTogetherEachRunTheirOwnTest) {
  // The first terminal reads its configuration after the second has been started.
  FakeMt5 mt5(std::map<std::string, std::string>{{"config_read_ms", "1500"}});
  fs::path data_b = mt5.appdata / "MetaQuotes" / "Terminal" / "E1F9310A88D9DF48BE9CF661F62AA186";
  write_bytes(data_b / "origin.txt", utf16le("C:\\Program Files\\Other Broker\\"));
  write_bytes(data_b / "MQL5" / "Experts" / "Trend" / "Other.ex5", "ex5");
  fs::create_directories(data_b / "Tester");
  auto install_b = lrv::testing::make_fake_install((mt5.drive_c / "Program Files" / "Other Broker").string(),
                                                   {{"data_dir", data_b.string()}});
  TesterRun run_a = mt5.run();
  TesterRun run_b = mt5.run();
  run_b.expert = "Trend\\Other";
  run_b.symbol = "GBPUSD";
  auto a = start_backtest(mt5.install.terminal, mt5.data.string(), run_a);
  auto b = start_backtest(install_b.terminal, data_b.string(), run_b);
  ASSERT_TRUE(a.ok() && b.ok()) << (a.ok() ? b.error() : a.error());
  EXPECT_NE(a.value().ini_path, b.value().ini_path);
  auto status_a = mt5.poll(a.value());
  ASSERT_TRUE(status_a.found_report.has_value());
  std::optional<std::string> report_b;
  // mt5.poll looks in the first data folder only, so the second run is polled here, for up to 400
  // times 50 ms, about 20 s.
  for (int i = 0; i < 400 && !report_b; ++i) {
    report_b = backtest_status(b.value().pid, data_b.string(), b.value().started_at_ms).found_report;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(report_b.has_value());
  auto text_a = lrv::read_text_auto(*status_a.found_report, lrv::text_file_size).value_or("");
  auto text_b = lrv::read_text_auto(*report_b, lrv::text_file_size).value_or("");
  EXPECT_NE(text_a.find("MyEA"), std::string::npos) << text_a;
  EXPECT_NE(text_a.find("EURUSD"), std::string::npos) << text_a;
  EXPECT_NE(text_b.find("Other"), std::string::npos) << text_b;
  EXPECT_NE(text_b.find("GBPUSD"), std::string::npos) << text_b;
}

TEST(RunBacktest, RunsTheTerminalToItsReport) {
  FakeMt5 mt5;
  // Leftovers under the report's own names must go before the launch, or an old report could be
  // taken for the new one. The name in another case stays.
  write_bytes(mt5.data / "lrv_report.htm", "old");
  write_bytes(mt5.data / "lrv_report.png", "old picture");
  write_bytes(mt5.data / "LRV_report.html", "not ours");
  TesterRun run = mt5.run();

  auto launch = start_backtest(mt5.install.terminal, mt5.data.string(), run);
  ASSERT_TRUE(launch.ok()) << launch.error();
  EXPECT_FALSE(fs::exists(mt5.data / "lrv_report.htm"));
  EXPECT_FALSE(fs::exists(mt5.data / "lrv_report.png"));
  EXPECT_TRUE(fs::exists(mt5.data / "LRV_report.html"));
  std::string ini_name = fs::path(launch.value().ini_path).filename().string();
  EXPECT_TRUE(ini_name.starts_with("lrv_tester_") && ini_name.ends_with(".ini")) << ini_name;
  EXPECT_EQ(read_bytes(launch.value().ini_path), utf16le(tester_ini_text(run)));
  std::uint64_t now = lrv::testing::unix_ms_now();
  // The start time is set back from the real launch: with now at 20000, values from 8001 to 18000
  // pass. Checks that measure from started_at_ms have to count in at least these 2 s.
  EXPECT_LE(launch.value().started_at_ms, now - 2000);
  EXPECT_GT(launch.value().started_at_ms, now - 12000);

  ASSERT_TRUE(lrv::testing::wait_for_fake_run(mt5.install, static_cast<int>(launch.value().pid)));
  EXPECT_EQ(lrv::testing::fake_run_args(mt5.install, static_cast<int>(launch.value().pid)),
            std::vector<std::string>{"/config:" + launch.value().ini_path});

  auto status = mt5.poll(launch.value());
  ASSERT_TRUE(status.found_report.has_value());
  EXPECT_EQ(*status.found_report, (mt5.data / "lrv_report.htm").string());
  auto report = lrv::read_text_auto(*status.found_report, lrv::text_file_size);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->starts_with("<html>"));
  EXPECT_NE(report->find("Lots=0.1"), std::string::npos);

  // The tree holds no MyEA.mq5, so the inputs can only come from what the start and the run left
  // in the data folder. The same goes for the account below.
  auto inputs = read_ea_inputs(mt5.data.string(), "MyEA");
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].name, "Lots");
  auto accounts = discovery::list_accounts(mt5.data.string());
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].login, "5550001");
  EXPECT_EQ(accounts[0].server, "Fake-Demo");

  // From here the pid is dead, so test_finished has to come from the log. A run that ends between
  // two polls is thus still seen as finished.
  EXPECT_TRUE(wait_until_gone(static_cast<int>(launch.value().pid)));
  auto after = backtest_status(launch.value().pid, mt5.data.string(), launch.value().started_at_ms);
  EXPECT_FALSE(after.running);
  EXPECT_TRUE(after.test_finished);
  EXPECT_NE(after.log_tail->find("Test passed"), std::string::npos);
}

// A log is read only from the size it had when the run started. The first run's "Test passed" lies
// before that point; without this limit the failed second run would pass for a finished one.
TEST(RunBacktest, TheEndOfAnEarlierRunInTheSameLogNeverEndsTheNextOne) {
  FakeMt5 mt5;
  auto first = start_backtest(mt5.install.terminal, mt5.data.string(), mt5.run());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(mt5.poll(first.value()).found_report.has_value());
  // While the first terminal lives, the second start would be refused as a running test.
  ASSERT_TRUE(wait_until_gone(static_cast<int>(first.value().pid)));

  // The next run fails at once and appends to the same day's log, after the first run's "Test passed".
  fs::remove(mt5.data / "MQL5" / "Experts" / "Trend" / "MyEA.ex5");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto second = start_backtest(mt5.install.terminal, mt5.data.string(), mt5.run());
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(wait_until_gone(static_cast<int>(second.value().pid)));
  auto status = backtest_status(second.value().pid, mt5.data.string(), second.value().started_at_ms);
  EXPECT_FALSE(status.running);
  EXPECT_FALSE(status.found_report.has_value());
  EXPECT_FALSE(status.test_finished);
  EXPECT_EQ(status.log_tail, "Tester\texpert file Trend\\MyEA.ex5 not found");
}

// The report takes 2.4 s to write and poll asks every 50 ms, so dozens of polls can meet it half
// written.
TEST(RunBacktest, NeverAnswersAReportBeforeItIsComplete) {
  FakeMt5 mt5(std::map<std::string, std::string>{{"report_write_ms", "2400"}});
  auto launch = start_backtest(mt5.install.terminal, mt5.data.string(), mt5.run());
  ASSERT_TRUE(launch.ok()) << launch.error();
  std::vector<std::uintmax_t> sizes;
  auto status = mt5.poll(launch.value(), &sizes);
  ASSERT_TRUE(status.found_report.has_value());
  EXPECT_TRUE(read_bytes(*status.found_report).ends_with(utf16le("</html>", false)));
  // poll returns on the first answer with a report, so one size is noted. Had that answer come too
  // early, the file would have grown since and the sizes would differ.
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], fs::file_size(*status.found_report));
  // The report took 2.4 s to write: the polls before it were answered without it.
  EXPECT_GT(lrv::testing::unix_ms_now() - launch.value().started_at_ms, 2000u + 2400u);
}

// The start succeeds, because a missing expert is noticed by the terminal and not by
// start_backtest. Only the log tells of it, and poll ends by its second condition: not running and
// not finished.
TEST(RunBacktest, EndsWithoutReportWhenTheExpertIsMissing) {
  FakeMt5 mt5;
  TesterRun run = mt5.run();
  run.expert = "Missing";
  auto launch = start_backtest(mt5.install.terminal, mt5.data.string(), run);
  ASSERT_TRUE(launch.ok()) << launch.error();
  auto status = mt5.poll(launch.value());
  EXPECT_FALSE(status.running);
  EXPECT_FALSE(status.found_report.has_value());
  EXPECT_FALSE(status.test_finished);
  ASSERT_TRUE(status.log_tail.has_value());
  EXPECT_NE(status.log_tail->find("Missing.ex5 not found"), std::string::npos);
}

TEST(RunBacktest, StartsOnlyADiscoveredTerminalAndRefusesBadInput) {
  FakeMt5 mt5;
  // This install uses the right data folder, but no origin.txt names its directory, so it does not
  // count as discovered.
  auto stray = lrv::testing::make_fake_install((mt5.tree.path() / "stray").string(),
                                               {{"data_dir", mt5.data.string()}});
  write_bytes(mt5.data / "lrv_report.html", "kept");
  const std::string data = mt5.data.string();

  auto refused = start_backtest(stray.terminal, data, mt5.run());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "terminalExe is not the executable of a MetaTrader terminal found on this computer");
  EXPECT_FALSE(start_backtest("/bin/sh", data, mt5.run()).ok());
  EXPECT_FALSE(start_backtest("", data, mt5.run()).ok());

  TesterRun bad = mt5.run();
  // Written to the ini as it is, this value would end its own line and open a second [Tester]
  // section.
  bad.server = "Fake-Demo\r\n[Tester]";
  auto broken = start_backtest(mt5.install.terminal, data, bad);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "server may not hold CR, LF or NUL");
  EXPECT_EQ(read_bytes(mt5.data / "lrv_report.html"), "kept");
  // A runs folder marks an install whose fake terminal was started. Together with the kept report
  // it shows that a refusal comes before any deletion or launch.
  EXPECT_FALSE(fs::exists(fs::path(stray.dir) / "runs"));
  EXPECT_FALSE(fs::exists(fs::path(mt5.install.dir) / "runs"));
}

// Inputs that the request leaves out are filled from the defaults in the .mq5 source. Otherwise
// the tester would take them from its cache, here Lots=5.0 and Period=99.
TEST(RunBacktest, EveryInputOfTheExpertIsWrittenNotInheritedFromTheLastRun) {
  FakeMt5 mt5;
  // The lines try the source reader with a byte order mark, a group, uneven spacing and a
  // semicolon inside a string. The enum's default is a name and not a number, and "Method=" is
  // expected to be absent from the report.
  write_bytes(mt5.data / "MQL5" / "Experts" / "Trend" / "MyEA.mq5",
              "\xEF\xBB\xBF#property copyright \"x\"\r\n"
              "input group \"Entry\"\r\n"
              "input double Lots = 0.1; // lot size\r\n"
              "input int    Period=14;\r\n"
              "sinput string Note = \"a; b\";\r\n"
              "input ENUM_MA_METHOD Method = MODE_SMA;\r\n"
              "int OnInit() { return 0; }\r\n");
  // The tester's cache from the last run, with its optimisation fields.
  fs::path cached = mt5.data / "MQL5" / "Profiles" / "Tester" / "MyEA.set";
  write_bytes(cached, utf16le("Lots=5.0||0.1||0.1||9.0||Y\r\nPeriod=99||10||1||100||N\r\n"));
  struct Case {
    std::vector<EaParamIn> params;
    std::vector<std::string> in_report;
    std::vector<std::string> not_in_report;
  };
  // Without params both values come from the source. In the second case Period=20 replaces the
  // source's 14, while Lots still falls back to the source's 0.1 and not to the cached 5.0.
  for (const Case& c :
       {Case{{}, {"Lots=0.1", "Period=14", "Note=a; b"}, {"Lots=5.0", "Period=99", "Method="}},
        Case{{{"Period", "20", "param"}}, {"Lots=0.1", "Period=20"}, {"Period=14"}}}) {
    TesterRun run = mt5.run();
    run.params = c.params;
    auto launch = start_backtest(mt5.install.terminal, mt5.data.string(), run);
    ASSERT_TRUE(launch.ok()) << launch.error();
    std::string ini = *lrv::read_text_auto(launch.value().ini_path, lrv::text_file_size);
    // The line breaks on both sides make each text match a whole line, so a longer key or value
    // does not pass.
    for (const char* line : {"\r\nForwardMode=0\r\n", "\r\nVisual=0\r\n", "\r\nCurrency=USD\r\n"}) {
      EXPECT_NE(ini.find(line), std::string::npos) << line;
    }
    auto status = mt5.poll(launch.value());
    ASSERT_TRUE(status.found_report.has_value());
    std::string report = *lrv::read_text_auto(*status.found_report, lrv::text_file_size);
    for (const auto& text : c.in_report)
      EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
    for (const auto& text : c.not_in_report) EXPECT_EQ(report.find(text), std::string::npos) << text;
    ASSERT_TRUE(wait_until_gone(static_cast<int>(launch.value().pid)));
  }
  // The tester kept the optimisation fields in its cache.
  std::string set = *lrv::read_text_auto(cached.string(), lrv::text_file_size);
  // Only the first field has moved: Lots from 5.0 to 0.1, and Period from 99 to the second case's
  // 20. The fields behind it are unchanged.
  EXPECT_NE(set.find("Lots=0.1||0.1||0.1||9.0||Y"), std::string::npos) << set;
  EXPECT_NE(set.find("Period=20||10||1||100||N"), std::string::npos) << set;
}

// Counterpart of the test above: with neither source nor params there is nothing to write, so the
// cached 5.0 reaches the report. This proves that the fake can show the inheritance ruled out
// there.
TEST(RunBacktest, WithoutASourceTheFakeTesterTakesTheInputsOfItsLastRun) {
  // How the real tester treats a configuration without [TesterInputs].
  FakeMt5 mt5;
  write_bytes(mt5.data / "MQL5" / "Profiles" / "Tester" / "MyEA.set",
              utf16le("Lots=5.0||0.1||0.1||9.0||Y\r\n"));
  TesterRun run = mt5.run();
  run.params = {};
  auto launch = start_backtest(mt5.install.terminal, mt5.data.string(), run);
  ASSERT_TRUE(launch.ok()) << launch.error();
  EXPECT_EQ(lrv::read_text_auto(launch.value().ini_path, lrv::text_file_size)->find("[TesterInputs]"),
            std::string::npos);
  auto status = mt5.poll(launch.value());
  ASSERT_TRUE(status.found_report.has_value());
  EXPECT_NE(lrv::read_text_auto(*status.found_report, lrv::text_file_size)->find("Lots=5.0"),
            std::string::npos);
}

// slow_start is a notice and not an end: the process has to live on and its record to stay, so
// that the run can still be followed or stopped.
TEST(RunBacktest, ATestSlowToStartLeavesTheTerminalOpenAndTheRunKept) {
  FakeMt5 mt5(std::map<std::string, std::string>{{"tester_start", "never"}, {"lifetime_ms", "3000"}});
  auto launch = start_backtest(mt5.install.terminal, mt5.data.string(), mt5.run());
  ASSERT_TRUE(launch.ok()) << launch.error();
  int pid = static_cast<int>(launch.value().pid);
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(mt5.install, pid));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Handing in the time saves the wait: 200,000 ms after the start is past the 180,000 ms bound,
  // though little real time has gone by.
  auto late = backtest_status_at(launch.value().pid, mt5.data.string(), launch.value().started_at_ms,
                                 launch.value().started_at_ms + 200'000);
  EXPECT_TRUE(late.running);
  ASSERT_TRUE(late.slow_start.has_value());
  EXPECT_NE(late.slow_start->find("has not started within"), std::string::npos);
  EXPECT_TRUE(platform::process_running(pid));
  EXPECT_EQ(recorded_backtest(mt5.data.string())->pid, launch.value().pid);
  EXPECT_TRUE(kill_backtest(launch.value().pid).ok());
}

TEST(KillBacktest, EndsOnlyTerminalsThisProgramStarted) {
  FakeMt5 mt5(std::map<std::string, std::string>{{"tester_log_lines", "1000"}, {"tester_step_ms", "100"}});
  auto launch = start_backtest(mt5.install.terminal, mt5.data.string(), mt5.run());
  ASSERT_TRUE(launch.ok()) << launch.error();
  int pid = static_cast<int>(launch.value().pid);
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(mt5.install, pid));
  EXPECT_TRUE(backtest_status(launch.value().pid, mt5.data.string(), launch.value().started_at_ms).running);

  // The test's own pid is alive but was never recorded as a run. If kill_backtest ended whatever
  // pid it was given, the test program itself would die here.
  auto foreign = kill_backtest(static_cast<std::uint32_t>(getpid()));
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(),
            "Process " + std::to_string(getpid()) + " is not a tester run started by this program");

  EXPECT_TRUE(kill_backtest(launch.value().pid).ok());
  EXPECT_TRUE(wait_until_gone(pid));
  EXPECT_FALSE(backtest_status(launch.value().pid, mt5.data.string(), launch.value().started_at_ms).running);
  // The first kill dropped the run, so its pid is now refused like a foreign one.
  EXPECT_FALSE(kill_backtest(launch.value().pid).ok());
}

// A run started by an instance of the program that has since gone: the record on disk is all that
// is left of it here.
std::optional<BacktestLaunch> started_elsewhere(FakeMt5& mt5) {
  // Only a bool comes back from the other instance, so the launch has to be read from the record.
  // An empty result means a failed start or no record.
  if (!in_other_instance(
          [&] { return start_backtest(mt5.install.terminal, mt5.data.string(), mt5.run()).ok(); }))
    return std::nullopt;
  return recorded_backtest(mt5.data.string());
}

TEST(RecordedBacktest, ARunOfAnInstanceThatHasGoneIsFollowedAndStoppedHere) {
  FakeMt5 mt5(std::map<std::string, std::string>{{"tester_log_lines", "1000"}, {"tester_step_ms", "100"}});
  auto launch = started_elsewhere(mt5);
  ASSERT_TRUE(launch.has_value());
  int pid = static_cast<int>(launch->pid);
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(mt5.install, pid));
  auto status = backtest_status(launch->pid, mt5.data.string(), launch->started_at_ms);
  EXPECT_TRUE(status.running);
  // Busy with that test for every script run: none closes it or starts a copy on it.
  EXPECT_TRUE(terminal_running(mt5.install.terminal));
  // Four callers are tried in turn (this export, the symbols export, a second test, a close) and
  // get the same refusal.
  auto export_m1 = start_m1_export(mt5.install.terminal, mt5.data.string(), {"EURUSD"}, 0, 60, "", "");
  ASSERT_FALSE(export_m1.ok());
  EXPECT_EQ(export_m1.error(), "Test is running, please wait…");
  auto symbols = symbols::start_symbols_export(mt5.install.terminal, mt5.data.string(), std::nullopt,
                                               std::nullopt, std::nullopt);
  ASSERT_FALSE(symbols.ok());
  EXPECT_EQ(symbols.error(), "Test is running, please wait…");
  // A refused export must leave the terminal open; closing it to make room would end the test.
  EXPECT_TRUE(platform::process_running(pid));
  // Nor does a second test replace it: it says that a test runs.
  auto second = start_backtest(mt5.install.terminal, mt5.data.string(), mt5.run());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Test is running, please wait…");
  EXPECT_EQ(recorded_backtest(mt5.data.string())->pid, launch->pid);
  // Nor does the Close terminal of a page that does not follow it: the test is ended by its Stop.
  auto closed = close_terminal_command(mt5.install.terminal, std::nullopt);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "Test is running, please wait…");
  EXPECT_TRUE(platform::process_running(pid));
  auto holder = terminal_holder(mt5.install.terminal);
  EXPECT_EQ(holder.kind, TerminalHolder::Kind::test);
  EXPECT_EQ(holder.pid, pid);
  EXPECT_EQ(holder.data_dir, mt5.data.string());

  EXPECT_TRUE(kill_backtest(launch->pid).ok());
  EXPECT_TRUE(wait_until_gone(pid));
  EXPECT_FALSE(recorded_backtest(mt5.data.string()).has_value());
  EXPECT_FALSE(terminal_running(mt5.install.terminal));
}

TEST(RecordedBacktest, ARunThatEndedWhileNoInstanceRanIsStoredOnce) {
  FakeMt5 mt5;
  auto launch = started_elsewhere(mt5);
  ASSERT_TRUE(launch.has_value());
  ASSERT_TRUE(wait_until_gone(static_cast<int>(launch->pid)));
  // The next start finds it with its report, and one caller alone takes its end.
  auto again = recorded_backtest(mt5.data.string());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->pid, launch->pid);
  auto status = backtest_status(again->pid, mt5.data.string(), again->started_at_ms);
  EXPECT_FALSE(status.running);
  EXPECT_TRUE(status.test_finished);
  EXPECT_EQ(status.found_report, (mt5.data / "lrv_report.htm").string());
  // The pid has to match the record, so a caller that holds another run's pid cannot drop this
  // one.
  EXPECT_FALSE(forget_backtest(again->pid + 1, mt5.data.string()));
  // The other instance forgets the run first and gets true, then the same call here gets false.
  // The record on disk settles who takes the end, so two instances do not both store the run.
  EXPECT_TRUE(in_other_instance([&] { return forget_backtest(again->pid, mt5.data.string()); }));
  EXPECT_FALSE(forget_backtest(again->pid, mt5.data.string()));
  EXPECT_FALSE(recorded_backtest(mt5.data.string()).has_value());
}

// The system may give a dead run's pid to a new process. The start ticks tell the two apart: a
// match of the pid alone must neither count as running nor get the stranger killed.
TEST(RecordedBacktest, AReusedPidIsNeverTheRun) {
  FakeMt5 mt5;
  int other = 0;
  ASSERT_EQ(platform::start_process({"/bin/sleep", {"30"}}, other), 0);
  StartedRun run;
  run.terminal_exe = mt5.install.terminal;
  run.data_dir = mt5.data.string();
  run.pid = other;
  // One more than the real value, such as 5001 for a process that started at 5000: same pid,
  // different process.
  run.ticks = platform::process_start_ticks(other).value_or(0) + 1;
  run.started_at_ms = 1000;
  ASSERT_TRUE(record_started_run(run).ok());
  auto pid = static_cast<std::uint32_t>(other);
  EXPECT_FALSE(backtest_status(pid, mt5.data.string(), 1000).running);
  EXPECT_FALSE(terminal_running(mt5.install.terminal));
  // Success here means that the run is no longer there: its record goes, the sleep process stays.
  EXPECT_TRUE(kill_backtest(pid).ok());
  EXPECT_TRUE(platform::process_running(other));
  EXPECT_FALSE(recorded_backtest(mt5.data.string()).has_value());
  platform::end_process(other);
}

// Without a record no later instance could find or stop the run, so failing to write one has to
// prevent the launch too.
TEST(RecordedBacktest, ARunThatCannotBeRecordedIsNotStarted) {
  FakeMt5 mt5;
  fs::path config = mt5.tree.path() / "config";
  fs::create_directories(config);
  write_bytes(config / "com.lorvane.studio", "a file where the folder belongs");
  auto refused = start_backtest(mt5.install.terminal, mt5.data.string(), mt5.run());
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(fs::exists(mt5.install.dir + "/runs"));
}

}  // namespace
}  // namespace lrv::tester
