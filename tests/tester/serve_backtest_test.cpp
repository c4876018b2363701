/*
 * Runs the served program against a fake MetaTrader 5 terminal and checks the backtest commands
 * from launch to report. ServedTerminal lays out the folders and installs the fake, run_args
 * builds the launch request, and ServedProgram carries commands and replies. The pid and
 * started_at_ms returned by run_backtest are the inputs that later status calls need, so a launch
 * has to come before any polling. The second test starts several programs on the same folders,
 * which are what they have in common once the launching one is killed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/fake_terminal/fake_install.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/served_program.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using lrv::testing::TempFolder;
using lrv::testing::utf16le;
using lrv::testing::write_bytes;

// A Wine-style tree with one terminal data folder and the fake terminal where its origin.txt points.
struct ServedTerminal {
  // Later members are initialised from earlier ones, so the declaration order must stay: tree,
  // drive_c, appdata, data. Tree is also destroyed last, after the members that point into it.
  TempFolder tree;
  fs::path drive_c = tree.path() / "drive_c";
  fs::path appdata = drive_c / "users" / "trader" / "AppData" / "Roaming";
  fs::path data = appdata / "MetaQuotes" / "Terminal" / "0123456789ABCDEF";
  lrv::testing::FakeInstall install;

  // The settings are taken by value because data_dir is filled in here, replacing any such entry
  // from the caller. The fake is installed last, once the data folder exists.
  explicit ServedTerminal(std::map<std::string, std::string> settings) {
    // The Windows path has to name the same place as the folder given to make_fake_install below:
    // C: stands for drive_c, so this is drive_c/Program Files/Fake Broker.
    write_bytes(data / "origin.txt", utf16le("C:\\Program Files\\Fake Broker"));
    write_bytes(data / "MQL5" / "Experts" / "Trend" / "MyEA.ex5", "ex5");
    fs::create_directories(data / "Tester");
    settings["data_dir"] = data.string();
    install = lrv::testing::make_fake_install((drive_c / "Program Files" / "Fake Broker").string(), settings);
  }
  // Built from fixed paths, so repeated calls name the same home and appdata, which lets a
  // restarted program find what an earlier one left.
  std::vector<std::string> folders() const {
    return lrv::testing::own_folders(tree.path() / "home", appdata);
  }
};

// The arguments of "run_backtest" as the launcher sends them.
json run_args(const json& terminal_exe, const json& data_dir, const json& expert, const json& params) {
  // The first three arguments are json values, so fields of earlier replies can be passed on
  // without conversion. Params must be an array, even when it has no entries.
  return {{"terminalExe", terminal_exe},
          {"dataDir", data_dir},
          {"expert", expert},
          {"symbol", "EURUSD"},
          {"period", "H1"},
          {"model", 1},
          {"deposit", 10000},
          {"leverage", 100},
          {"executionMode", 0},
          {"fromDate", "2025.01.01"},
          {"toDate", "2025.02.01"},
          {"login", ""},
          {"server", ""},
          {"params", params}};
}

TEST(ServeBacktest, DiscoversRunsAndReadsTheReport) {
  ServedTerminal t(std::map<std::string, std::string>{{"report_write_ms", "400"}});
  const fs::path& data = t.data;
  const auto& install = t.install;

  lrv::testing::ServedProgram serve(t.folders());
  ASSERT_TRUE(serve.started());

  std::string found_text = serve.post("discover_mt5", "{}").value_or("");
  // The raw reply is searched because this json type sorts object keys when parsing, which would
  // hide their order. The paths are spliced in unescaped, so this relies on temporary paths
  // without backslashes or quotes.
  EXPECT_NE(found_text.find(R"({"platform":"mt5","data_dir":")" + data.string() +
                            R"(","install_dir":"C:\\Program Files\\Fake Broker","terminal_exe":")" +
                            install.terminal +
                            R"(","broker_hint":"Fake Broker","installed":true,"has_tester":true})"),
            std::string::npos)
      << found_text;
  json found = json::parse(found_text);
  ASSERT_TRUE(found["ok"]) << found_text;
  ASSERT_EQ(found["value"]["instances"].size(), 1u);
  json terminal = found["value"]["instances"][0];

  std::string experts_text =
      serve.post("list_experts", json{{"dataDir", terminal["data_dir"]}}.dump()).value_or("");
  // The doubled backslash is JSON escaping for a single one. The file Experts/Trend/MyEA.ex5 is
  // listed relative to Experts, with a Windows separator and without its extension.
  EXPECT_EQ(experts_text, R"({"ok":true,"value":[{"rel_path":"Trend\\MyEA","name":"MyEA"}]})");
  json experts = json::parse(experts_text);

  // The paths and the expert come from the replies above rather than from the fixture, so this
  // also proves that discovery output is accepted as launch input.
  json args = run_args(terminal["terminal_exe"], terminal["data_dir"], experts["value"][0]["rel_path"],
                       json::array({{{"name", "Lots"}, {"value", "0.1"}}}));
  json launch = serve.call("run_backtest", args);
  ASSERT_TRUE(launch["ok"]) << launch.dump();
  EXPECT_EQ(launch["value"].size(), 3u);

  json status;
  // A steady clock keeps the limit of 20 seconds correct even if the system time is changed during
  // the test.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    status = serve.call("backtest_status", {{"pid", launch["value"]["pid"]},
                                            {"dataDir", terminal["data_dir"]},
                                            {"startedAtMs", launch["value"]["started_at_ms"]}});
    ASSERT_TRUE(status["ok"]) << status.dump();
    // A null found_report means no report yet. If the time runs out, the last status stays in the
    // variable and the assertion after the loop fails with its text.
    if (!status["value"]["found_report"].is_null()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(status["value"]["found_report"].is_string()) << status.dump();
  EXPECT_EQ(status["value"]["found_report"], (data / "lrv_report.htm").string());

  json report = serve.call("read_report_file", {{"path", status["value"]["found_report"]}});
  ASSERT_TRUE(report["ok"]);
  EXPECT_TRUE(report["value"].get<std::string>().starts_with("<html>"));
  // The parameter sent at launch has to turn up in the report, which shows that it travelled
  // through the program to the terminal.
  EXPECT_NE(report["value"].get<std::string>().find("Lots=0.1"), std::string::npos);

  // Everything but the executable is unchanged from the accepted run, and the path names a real
  // program that is not the discovered terminal.
  args["terminalExe"] = "/bin/sh";
  json refused = serve.call("run_backtest", args);
  EXPECT_FALSE(refused["ok"]);
  // The error text is compared whole, so it must name both the missing key and the command.
  json missing = serve.call("kill_backtest", json::object());
  EXPECT_EQ(missing["error"],
            "invalid args `pid` for command `kill_backtest`: command kill_backtest missing required key pid");
}

// The program killed (kill -9) while its terminal tests, then started again: the run is shown,
// followed to its report and handed to one caller to store, as if the program had stayed; a
// second instance sees the same run.
TEST(ServeBacktest, ARunOutlivesTheProgramKilledWhileItsTerminalTests) {
  ServedTerminal t(std::map<std::string, std::string>{{"tester_log_lines", "30"}, {"tester_step_ms", "100"}});
  const fs::path& data = t.data;
  const auto& install = t.install;
  // The three programs below get the same folders. A different home for any of them would break
  // the comparison of recorded runs.
  auto folders = t.folders();
  json args = run_args(install.terminal, data.string(), "Trend\\MyEA", json::array());
  json launch;
  {
    // The inner scope destroys this object before the next programs start. SIGKILL cannot be
    // caught, so no shutdown code runs in the program, and whatever the successors know must have
    // been stored before the kill.
    lrv::testing::ServedProgram first(folders);
    ASSERT_TRUE(first.started());
    launch = first.call("run_backtest", args);
    ASSERT_TRUE(launch["ok"]) << launch.dump();
    ::kill(first.pid(), SIGKILL);
  }
  lrv::testing::ServedProgram again(folders);
  lrv::testing::ServedProgram second(folders);
  ASSERT_TRUE(again.started() && second.started());
  json recorded = again.call("recorded_backtest", {{"dataDir", data.string()}});
  ASSERT_TRUE(recorded["ok"]) << recorded.dump();
  // The record must equal the whole launch reply, not just the pid, since the polling below
  // combines it with the start time.
  EXPECT_EQ(recorded["value"], launch["value"]);
  EXPECT_EQ(second.call("recorded_backtest", {{"dataDir", data.string()}})["value"], launch["value"]);
  json by_pid = {{"pid", launch["value"]["pid"]}, {"dataDir", data.string()}};
  // Asked before polling, while the test should still be going on: it shows that the terminal did
  // not die with the program that launched it.
  EXPECT_TRUE(again.call("terminal_running", {{"terminalExe", install.terminal}})["value"].get<bool>());
  json status;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    status = again.call("backtest_status", {{"pid", launch["value"]["pid"]},
                                            {"dataDir", data.string()},
                                            {"startedAtMs", launch["value"]["started_at_ms"]}});
    ASSERT_TRUE(status["ok"]) << status.dump();
    // Unlike the first test, this waits for the process to end as well as for the report, so the
    // checks after the loop see a completed run.
    if (!status["value"]["found_report"].is_null() && !status["value"]["running"].get<bool>()) break;
    // Between polls the process may already be gone with no report found yet. That is accepted
    // only if the test is marked finished; otherwise the restarted program has lost track of the
    // run.
    EXPECT_TRUE(status["value"]["running"].get<bool>() || status["value"]["test_finished"].get<bool>());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(status["value"]["found_report"], (data / "lrv_report.htm").string()) << status.dump();
  EXPECT_TRUE(status["value"]["test_finished"].get<bool>());
  // The first call gets true and the same call through the other instance gets false, so a caller
  // that stores the run on true does so once. Afterwards the record is null for the instance that
  // came second too.
  EXPECT_TRUE(second.call("forget_backtest", by_pid)["value"].get<bool>());
  EXPECT_FALSE(again.call("forget_backtest", by_pid)["value"].get<bool>());
  EXPECT_TRUE(again.call("recorded_backtest", {{"dataDir", data.string()}})["value"].is_null());
}

}  // namespace
