// Script runs of one terminal in turn, each through the fake terminal: every run's status reads the
// done file of its own run, never that of the run after it, which is left in the common folder.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "history/m1_export.h"
#include "symbols/symbols_export.h"
#include "symbols/symbols_read.h"
#include "terminal/terminal_processes.h"
#include "tester/history_import.h"
#include "tester/import_status.h"
#include "tester/m1_export_start.h"
#include "tests/fake_terminal/fake_install.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/scoped_env.h"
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

}  // namespace
