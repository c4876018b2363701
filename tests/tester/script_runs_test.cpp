// Script runs of one terminal in turn, each through the fake terminal: every run's status reads the
// done file of its own run, never that of the run after it, which is left in the common folder.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/m1_export.h"
#include "platform/process.h"
#include "symbols/symbols_export.h"
#include "symbols/symbols_read.h"
#include "terminal/started_runs.h"
#include "terminal/terminal_processes.h"
#include "tester/backtest_run.h"
#include "tester/history_import.h"
#include "tester/import_status.h"
#include "tester/m1_export_start.h"
#include "tests/fake_terminal/fake_install.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/tester/import_fixture.h"

namespace {

namespace fs = std::filesystem;
using lrv::history::ScriptLaunch;
using lrv::testing::write_bytes;

constexpr std::int64_t jul1 = 1'719'792'000;  // 2024-07-01 00:00 UTC
constexpr std::int64_t nov14 = 1'700'000'000;

class ScriptRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    appdata_ = std::make_unique<lrv::testing::ScopedEnv>("APPDATA", tree_.path().string());
    fs::create_directories(tree_.path() / "MetaQuotes" / "Terminal" / "Common" / "Files");
    fs::create_directories(data_);
    // Two bars of EURUSD, three of GBPUSD; two ticks of EURUSD, three of GBPUSD.
    write_bytes(bars_,
                "EURUSD;1700000000;1;1;1;1\nEURUSD;1700000060;1;1;1;1\nGBPUSD;1700000000;1;1;1;1\n"
                "GBPUSD;1700000060;1;1;1;1\nGBPUSD;1700000120;1;1;1;1\n");
    lrv::testing::put_hour(cache_, "EURUSD", jul1,
                           {lrv::testing::tick_at(0, 1.1), lrv::testing::tick_at(9, 1.1)});
    lrv::testing::put_hour(
        cache_, "GBPUSD", jul1,
        {lrv::testing::tick_at(0, 1.2), lrv::testing::tick_at(5, 1.2), lrv::testing::tick_at(9, 1.2)});
    fake_ =
        lrv::testing::make_fake_install((tree_.path() / "mt5").string(), {{"data_dir", data_.string()},
                                                                          {"lifetime_ms", "100"},
                                                                          {"m1_bars", bars_.string()},
                                                                          {"symbols_list", list_.string()},
                                                                          {"symbols_login", "555"},
                                                                          {"symbols_server", "Fake-Srv"}});
    lrv::testing::register_fake_install(fake_, tree_.path().string(), "FA1E0001");
  }

  // Waits until the terminal of the last run has exited, as the next script run must.
  bool run_ended() const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (lrv::terminal_running(fake_.terminal)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Polls a run's result as the page does.
  static std::optional<std::string> wait(const std::function<std::optional<std::string>()>& result) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      if (auto got = result()) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  lrv::testing::TempFolder tree_;
  std::unique_ptr<lrv::testing::ScopedEnv> appdata_;
  fs::path data_ = tree_.path() / "MetaQuotes" / "Terminal" / "FA1E0001";
  fs::path cache_ = tree_.path() / "cache";
  fs::path bars_ = tree_.path() / "bars.txt";
  fs::path list_ = tree_.path() / "list.txt";
  lrv::testing::FakeInstall fake_;
};

// One kind of script run: its start for EURUSD (first) or GBPUSD (second), and the result its
// status answers for a run's name, as text.
struct Kind {
  const char* name;
  std::function<lrv::Result<ScriptLaunch>(bool second)> start;
  std::function<std::optional<std::string>(std::uint64_t run)> result;
};

TEST_F(ScriptRuns, NoRunReadsTheResultOfTheRunAfterIt) {
  const Kind kinds[] = {
      {"M1 export",
       [this](bool second) {
         return lrv::tester::start_m1_export(fake_.terminal, data_.string(), {second ? "GBPUSD" : "EURUSD"},
                                             nov14, nov14 + 86'400, "", "");
       },
       [](std::uint64_t run) -> std::optional<std::string> {
         auto status = lrv::history::m1_export_status(run);
         if (!status) return std::nullopt;
         return (status->ok ? "ok " : "err ") + std::to_string(status->bars) + status->message;
       }},
      {"history import",
       [this](bool second) {
         return lrv::tester::mt5_import_history(
             fake_.terminal, data_.string(), cache_.string(), second ? "GBPUSD" : "EURUSD",
             second ? "GBPUSD.lrv" : "EURUSD.lrv", "Dukascopy", "EURUSD", 5, "ticks", jul1, jul1 + 3600, 2,
             "eu", false, std::nullopt, std::nullopt);
       },
       [](std::uint64_t run) -> std::optional<std::string> {
         auto status = lrv::tester::mt5_import_status(run);
         if (!status) return std::nullopt;
         return status->message;
       }},
      {"symbol export",
       [this](bool second) {
         write_bytes(list_, second ? "GBPUSD;Forex;1\n" : "EURUSD;Forex;1\n");
         return lrv::symbols::start_symbols_export(fake_.terminal, data_.string(), "555", "Fake-Srv",
                                                   std::nullopt);
       },
       [](std::uint64_t run) -> std::optional<std::string> {
         auto list = lrv::symbols::read_symbols_export(run, std::nullopt);
         if (!list || list->symbols.empty()) return std::nullopt;
         return list->symbols.front().name;
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    auto first = kind.start(false);
    ASSERT_TRUE(first.ok()) << first.error();
    std::uint64_t first_run = first.value().started_at_ms;
    auto first_result = wait([&] { return kind.result(first_run); });
    ASSERT_TRUE(first_result);
    ASSERT_TRUE(run_ended());

    auto second = kind.start(true);
    ASSERT_TRUE(second.ok()) << second.error();
    std::uint64_t second_run = second.value().started_at_ms;
    EXPECT_NE(second_run, first_run);
    auto second_result = wait([&] { return kind.result(second_run); });
    ASSERT_TRUE(second_result);
    EXPECT_NE(*second_result, *first_result);
    ASSERT_TRUE(run_ended());

    // The second run's done file is left in the folder: it is no result of the first.
    EXPECT_EQ(kind.result(first_run), std::nullopt);
    EXPECT_EQ(kind.result(second_run), second_result);
  }
}

// A tester run of this program or a script run in a terminal keeps it from every other start of
// this program: a test's terminal is that test's, and a script run holds its terminal from the
// moment it is accepted, also while its script compiles.
TEST_F(ScriptRuns, EveryStartRefusesATerminalHeldByAnotherRunOfThisProgram) {
  const std::string test_running = "Test is running, please wait…";
  const std::string already_running =
      "Terminal is already running. Close it — a test starts only with terminal startup.";
  write_bytes(data_ / "MQL5" / "Experts" / "Trend" / "MyEA.ex5", "ex5");
  lrv::tester::TesterRun test;
  test.expert = "Trend\\MyEA";
  test.symbol = "EURUSD";
  test.period = "H1";
  test.model = 1;
  test.deposit = 10000;
  test.leverage = 100;
  test.from_date = "2025.01.01";
  test.to_date = "2025.02.01";
  const Kind starts[] = {
      {"M1 export",
       [this](bool) {
         return lrv::tester::start_m1_export(fake_.terminal, data_.string(), {"EURUSD"}, nov14,
                                             nov14 + 86'400, "", "");
       },
       {}},
      {"history import",
       [this](bool) {
         return lrv::tester::mt5_import_history(fake_.terminal, data_.string(), cache_.string(), "EURUSD",
                                                "EURUSD.lrv", "Dukascopy", "EURUSD", 5, "ticks", jul1,
                                                jul1 + 3600, 2, "eu", false, std::nullopt, std::nullopt);
       },
       {}},
      {"symbol export",
       [this](bool) {
         return lrv::symbols::start_symbols_export(fake_.terminal, data_.string(), "555", "Fake-Srv",
                                                   std::nullopt);
       },
       {}},
  };

  // A test of this program runs in the terminal: every script start names that test.
  lrv::testing::write_fake_settings(fake_, {{"data_dir", data_.string()}, {"lifetime_ms", "20000"}});
  int pid = 0;
  ASSERT_EQ(lrv::platform::start_process({fake_.terminal, {"/config:none"}, true}, pid), 0);
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake_, pid));
  lrv::StartedRun record;
  record.terminal_exe = fake_.terminal;
  record.data_dir = data_.string();
  record.pid = pid;
  record.ticks = lrv::platform::process_start_ticks(pid).value_or(0);
  record.started_at_ms = 1;
  record.report = "lrv_report";
  ASSERT_TRUE(lrv::record_started_run(record).ok());
  for (const Kind& kind : starts) {
    SCOPED_TRACE(kind.name);
    auto refused = kind.start(false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), test_running);
  }
  EXPECT_TRUE(lrv::platform::process_running(pid));
  EXPECT_TRUE(lrv::forget_started_run(data_.string(), pid));
  lrv::platform::end_process(pid);
  ASSERT_TRUE(run_ended());

  // A script run in flight: a test is refused before it writes or removes anything.
  write_bytes(data_ / "lrv_report.htm", "an earlier report");
  // the terminal reads its configuration late, so the export stays in flight
  lrv::testing::write_fake_settings(fake_, {{"data_dir", data_.string()}, {"config_read_ms", "20000"}});
  auto exporting = starts[2].start(false);
  ASSERT_TRUE(exporting.ok()) << exporting.error();
  auto refused = lrv::tester::start_backtest(fake_.terminal, data_.string(), test);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), already_running);
  EXPECT_TRUE(fs::exists(data_ / "lrv_report.htm"));
  // the other script starts keep their own refusals: the run is no test
  auto m1 = starts[0].start(false);
  ASSERT_FALSE(m1.ok());
  EXPECT_EQ(m1.error(), "Close the MT5 terminal before export — it is already running.");
  auto import = starts[1].start(false);
  ASSERT_FALSE(import.ok());
  EXPECT_NE(import.error().find("another script run of this terminal still uses the common folder"),
            std::string::npos)
      << import.error();
  lrv::platform::end_process(static_cast<int>(exporting.value().pid));
  ASSERT_TRUE(run_ended());

  // An export whose script still compiles holds the terminal already.
  lrv::testing::write_fake_settings(
      fake_,
      {{"data_dir", data_.string()}, {"compile", "late"}, {"late_ms", "1500"}, {"m1_bars", bars_.string()}});
  fs::remove(fs::path(fake_.dir) / "compiler_args.txt");
  std::optional<lrv::Result<ScriptLaunch>> compiled;
  std::thread exporter([&] { compiled = starts[0].start(false); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(fs::path(fake_.dir) / "compiler_args.txt") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto during_compile = lrv::tester::start_backtest(fake_.terminal, data_.string(), test);
  exporter.join();
  ASSERT_FALSE(during_compile.ok());
  EXPECT_EQ(during_compile.error(), already_running);
  ASSERT_TRUE(compiled && compiled->ok()) << (compiled ? compiled->error() : "no answer");
  EXPECT_TRUE(fs::exists(data_ / "lrv_report.htm"));
  EXPECT_TRUE(wait([&] {
    return lrv::history::m1_export_status(compiled->value().started_at_ms)
               ? std::optional<std::string>("done")
               : std::nullopt;
  }));
  ASSERT_TRUE(run_ended());
}

// The trader opens the terminal while a script start compiles (a metaeditor under Wine takes
// seconds): at the moment the start would start its terminal it refuses, and the trader's terminal
// lives on; no start ends a process that is not its own run's.
TEST_F(ScriptRuns, ATerminalTheTraderOpensDuringTheCompileIsNeverEnded) {
  const std::string close_first = "Close the MT5 terminal before export — it is already running.";
  using Start = std::function<lrv::Result<ScriptLaunch>()>;
  const std::pair<const char*, Start> starts[] = {
      {"symbol export",
       [this] {
         return lrv::symbols::start_symbols_export(fake_.terminal, data_.string(), "555", "Fake-Srv",
                                                   std::nullopt);
       }},
      {"history import",
       [this] {
         return lrv::tester::mt5_import_history(fake_.terminal, data_.string(), cache_.string(), "EURUSD",
                                                "EURUSD.lrv", "Dukascopy", "EURUSD", 5, "ticks", jul1,
                                                jul1 + 3600, 2, "eu", false, std::nullopt, std::nullopt);
       }},
      {"M1 export",
       [this] {
         return lrv::tester::start_m1_export(fake_.terminal, data_.string(), {"EURUSD"}, nov14,
                                             nov14 + 86'400, "", "");
       }},
  };
  fs::path compiling = fs::path(fake_.dir) / "compiler_args.txt";
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    lrv::testing::write_fake_settings(
        fake_, {{"data_dir", data_.string()}, {"compile_ms", "1500"}, {"lifetime_ms", "20000"}});
    fs::remove(compiling);
    std::optional<lrv::Result<ScriptLaunch>> answer;
    std::thread starter([&] { answer = start(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(compiling) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(compiling)) << "the compile never began";
    int trader = 0;
    EXPECT_EQ(lrv::platform::start_process({fake_.terminal, {}, true}, trader), 0);
    starter.join();
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), close_first);
    EXPECT_TRUE(lrv::platform::process_running(trader));
    // the refused run holds nothing: the terminal is the trader's
    EXPECT_EQ(lrv::terminal_holder(fake_.terminal).kind, lrv::TerminalHolder::Kind::trader);
    lrv::platform::end_process(trader);
    ASSERT_TRUE(run_ended());
  }
}

// A run whose terminal exited unfinished stays known as such after a later run has claimed the
// folder, and a wait's end closes only its own run's terminal, never another one of the executable.
TEST_F(ScriptRuns, AnUnfinishedEndOutlivesALaterClaimAndOnlyItsOwnTerminalIsClosed) {
  auto late = [&] {
    lrv::testing::write_fake_settings(
        fake_, {{"data_dir", data_.string()}, {"config_read_ms", "20000"}, {"lifetime_ms", "20000"}});
  };
  auto prompt = [&] {
    lrv::testing::write_fake_settings(fake_, {{"data_dir", data_.string()},
                                              {"lifetime_ms", "100"},
                                              {"m1_bars", bars_.string()},
                                              {"symbols_list", list_.string()},
                                              {"symbols_login", "555"},
                                              {"symbols_server", "Fake-Srv"}});
  };
  auto m1 = [&] {
    return lrv::tester::start_m1_export(fake_.terminal, data_.string(), {"EURUSD"}, nov14, nov14 + 86'400, "",
                                        "");
  };
  auto symbols = [&] {
    write_bytes(list_, "EURUSD;Forex;1\n");
    return lrv::symbols::start_symbols_export(fake_.terminal, data_.string(), "555", "Fake-Srv",
                                              std::nullopt);
  };
  struct Case {
    const char* name;
    std::function<lrv::Result<ScriptLaunch>()> unfinished, later;
    std::function<std::optional<std::string>(std::uint64_t run)> end;
  };
  const Case cases[] = {
      {"M1 export, then a symbol export", m1, symbols,
       [](std::uint64_t run) -> std::optional<std::string> {
         auto status = lrv::history::m1_export_status(run);
         if (!status) return std::nullopt;
         return status->message;
       }},
      {"symbol export, then an M1 export", symbols, m1,
       [](std::uint64_t run) -> std::optional<std::string> {
         auto answer = lrv::symbols::symbols_export_answer(run, "555", std::nullopt);
         if (answer.ok()) return std::nullopt;
         return answer.error();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    late();
    auto first = c.unfinished();
    ASSERT_TRUE(first.ok()) << first.error();
    int pid = static_cast<int>(first.value().pid);
    ASSERT_TRUE(lrv::platform::process_running(pid));
    // a wrong pid ends nothing; the run's own is ended
    EXPECT_FALSE(lrv::close_terminal_command(fake_.terminal, pid + 1).value());
    EXPECT_TRUE(lrv::platform::process_running(pid));
    EXPECT_TRUE(lrv::close_terminal_command(fake_.terminal, pid).value());
    ASSERT_TRUE(run_ended());
    auto ended = c.end(first.value().started_at_ms);
    ASSERT_TRUE(ended);

    prompt();
    auto later = c.later();
    ASSERT_TRUE(later.ok()) << later.error();
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(c.end(first.value().started_at_ms), ended);
  }

  // A later run's terminal is never ended for an earlier run that has gone.
  late();
  auto first = m1();
  ASSERT_TRUE(first.ok()) << first.error();
  int first_pid = static_cast<int>(first.value().pid);
  lrv::platform::end_process(first_pid);
  ASSERT_TRUE(run_ended());
  auto second = symbols();
  ASSERT_TRUE(second.ok()) << second.error();
  int second_pid = static_cast<int>(second.value().pid);
  EXPECT_FALSE(lrv::close_terminal_command(fake_.terminal, first_pid).value());
  EXPECT_TRUE(lrv::platform::process_running(second_pid));
  lrv::platform::end_process(second_pid);
  ASSERT_TRUE(run_ended());
}

// A Wine prefix whose common folder cannot be made (a file where a folder belongs) refuses every
// script start with the system's text, before any terminal is closed, compiled for or started.
TEST(ScriptStartsInAPrefix, ACommonFolderThatCannotBeMadeRefusesEveryStartFirst) {
  lrv::testing::TempFolder home;
  lrv::testing::ScopedEnv home_env("HOME", home.path().string());
  lrv::testing::ScopedEnv user("USER", "trader");
  lrv::testing::ScopedEnv no_appdata("APPDATA", std::nullopt);
  lrv::testing::ScopedEnv no_prefix("WINEPREFIX", std::nullopt);
  fs::path prefix = home.path() / ".mt5";
  fs::path install = prefix / "drive_c" / "Program Files" / "MetaTrader 5";
  auto fake = lrv::testing::make_fake_install(install.string(), {{"lifetime_ms", "20000"}});
  for (const char* sub : {"MQL5", "Config", "Tester"}) fs::create_directories(install / sub);
  fs::path cache = home.path() / "cache";
  lrv::testing::put_hour(cache, "EURUSD", jul1, {lrv::testing::tick_at(0, 1.1)});
  fs::path roaming = prefix / "drive_c" / "users" / "trader" / "AppData" / "Roaming";
  write_bytes(roaming / "MetaQuotes" / "Terminal" / "Common", "a file where the folder belongs");
  const std::string data = install.string();
  std::vector<std::pair<const char*, std::function<lrv::Result<ScriptLaunch>()>>> starts = {
      {"M1 export",
       [&] {
         return lrv::tester::start_m1_export(fake.terminal, data, {"EURUSD"}, nov14, nov14 + 86'400, "", "");
       }},
      {"history import",
       [&] {
         return lrv::tester::mt5_import_history(fake.terminal, data, cache.string(), "EURUSD", "EURUSD.lrv",
                                                "Dukascopy", "EURUSD", 5, "ticks", jul1, jul1 + 3600, 2, "eu",
                                                false, std::nullopt, std::nullopt);
       }},
      {"symbol export",
       [&] {
         return lrv::symbols::start_symbols_export(fake.terminal, data, std::nullopt, std::nullopt,
                                                   std::nullopt);
       }},
  };
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    auto refused = start();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Not a directory (os error 20)");
    EXPECT_FALSE(fs::exists(install / "runs"));
    EXPECT_FALSE(fs::exists(install / "compiler_args.txt"));
  }
}

}  // namespace
