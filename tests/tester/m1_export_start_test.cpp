#include "tester/m1_export_start.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <thread>

#include "history/m1_cache_find.h"
#include "history/m1_csv.h"
#include "lib/text_codec.h"
#include "lib/unix_time.h"
#include "platform/process.h"
#include "symbols/symbols_export.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_processes.h"
#include "tests/fake_terminal/fake_install.h"
#include "tests/history/history_fixtures.h"

namespace lrv::tester {
namespace {

using history::testing::CommonFolder;
using history::testing::read_text;
using history::testing::TempFolder;
using history::testing::write_text;

std::string utf16(const std::string& text) { return "\xFF\xFE" + encode_utf16le(text); }

class M1ExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir = (dir.path() / "data").string();
    std::filesystem::create_directories(data_dir);
    bars_file = (dir.path() / "bars.txt").string();
  }

  lrv::testing::FakeInstall install(const std::string& bars,
                                    std::map<std::string, std::string> settings = {}) {
    write_text(bars_file, bars);
    settings["data_dir"] = data_dir;
    settings["m1_bars"] = bars_file;
    // a folder of its own: the terminal of the last run may still be ending
    std::string folder = "mt5_" + std::to_string(installs + 1);
    return registered(lrv::testing::make_fake_install((dir.path() / folder).string(), settings));
  }

  // Runs one export to its status.
  std::optional<history::M1ExportStatus> run(const lrv::testing::FakeInstall& fake,
                                             const std::vector<std::string>& symbols, int64_t from,
                                             int64_t to) {
    auto launch = start_m1_export(fake.terminal, data_dir, symbols, from, to, "", "");
    if (!launch.ok()) return history::M1ExportStatus{false, launch.error(), 0};
    auto status = wait_status(launch.value().started_at_ms);
    // The terminal exits a moment after its result; the next script run waits for that.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (terminal_running(fake.terminal) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return status;
  }

  // Discovery finds the install as a terminal of this computer.
  lrv::testing::FakeInstall registered(lrv::testing::FakeInstall fake) {
    std::string id = "D";
    id += std::to_string(++installs);
    lrv::testing::register_fake_install(fake, common.appdata().string(), id);
    return fake;
  }

  // Polls the status as the page does, for at most 10 seconds.
  std::optional<history::M1ExportStatus> wait_status(uint64_t since) {
    for (int i = 0; i < 500; ++i) {
      if (auto s = history::m1_export_status(since)) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  CommonFolder common;
  TempFolder dir;
  std::string data_dir;
  std::string bars_file;
  int installs = 0;
};

TEST_F(M1ExportRun, ExportsThroughTheTerminal) {
  auto fake = install(
      "EURUSD;1700000000;1.1;1.2;1.0;1.15\nEURUSD;1700000060;1.15;1.3;1.1;1.25\nGBPUSD;1700000000;1;1;1;1\n");
  write_text(common.lrv() / "lrv_m1_EURUSD.csv", "old");
  write_text(common.lrv() / "lrv_m1_done.txt", "ok;999");
  uint64_t before = now_unix_ms();
  auto launch = start_m1_export(fake.terminal, data_dir, {"EURUSD", "GBPUSD"}, 1'700'000'000, 1'700'086'400,
                                " 1234567 ", "Broker-Demo");
  ASSERT_TRUE(launch.ok()) << launch.error();
  EXPECT_GT(launch.value().pid, 0u);
  EXPECT_GE(launch.value().started_at_ms + 2000, before);
  EXPECT_LE(launch.value().started_at_ms + 2000, now_unix_ms());

  // The script, compiled beside itself, with its byte-order mark.
  auto script = std::filesystem::path(data_dir) / "MQL5" / "Scripts" / "LRV" / "LrvExportHistory.mq5";
  std::string source = read_text(script);
  EXPECT_EQ(source.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(source.find("#property version   \"1.10\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(script.parent_path() / "LrvExportHistory.ex5"));
  EXPECT_EQ(read_text(common.lrv() / "lrv_m1_req.txt"),
            "EURUSD,GBPUSD;1700000000;1700086400;" + std::to_string(launch.value().started_at_ms));

  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, static_cast<int>(launch.value().pid)));
  auto args = lrv::testing::fake_run_args(fake, static_cast<int>(launch.value().pid));
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].substr(0, 8), "/config:");
  // A name of the start's own: "lrv_m1_" and 16 hex digits.
  std::string config_name = std::filesystem::path(args[0].substr(8)).filename().string();
  EXPECT_TRUE(config_name.starts_with("lrv_m1_") && config_name.ends_with(".ini") && config_name.size() == 27)
      << config_name;
  EXPECT_EQ(lrv::testing::fake_run_config(fake, static_cast<int>(launch.value().pid)),
            utf16("[StartUp]\r\nSymbol=EURUSD\r\nPeriod=M1\r\nScript=LRV\\LrvExportHistory\r\n[Common]\r\n"
                  "Login=1234567\r\nServer=Broker-Demo\r\n"));

  auto status = wait_status(launch.value().started_at_ms);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok);
  EXPECT_EQ(status->bars, 3);
  EXPECT_GE(*mtime_unix_ms((common.lrv() / "lrv_m1_done.txt").string()), launch.value().started_at_ms);
  // the meta line claims the bars the file holds, from its first to its last
  EXPECT_EQ(read_text(common.lrv() / "lrv_m1_EURUSD.csv"),
            "meta;EURUSD;1700000000;1700000060\r\n"
            "1700000000;1.10000000;1.20000000;1.00000000;1.15000000\r\n"
            "1700000060;1.15000000;1.30000000;1.10000000;1.25000000\r\n");
  history::M1CsvReader reader;
  std::string error;
  ASSERT_TRUE(history::read_m1_csv(common.lrv() / "lrv_m1_EURUSD.csv", reader, error));
  EXPECT_EQ(reader.current->close, 1.15);
  EXPECT_TRUE(history::m1_cache_find({"EURUSD", "GBPUSD"}, 1'700'000'000'000, 1'700'000'000'000));
}

TEST_F(M1ExportRun, ScriptFailuresReachTheStatus) {
  auto fake = install("EURUSD;1700000000;1;1;1;1\nEMPTY\n");
  auto launch = start_m1_export(fake.terminal, data_dir, {"EMPTY"}, 1'700'000'000, 1'700'086'400, "", "");
  ASSERT_TRUE(launch.ok()) << launch.error();
  auto status = wait_status(launch.value().started_at_ms);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(status->message, "no bars copied for EMPTY");
  // The file holds only its meta line, which does not count as covering the range.
  EXPECT_EQ(read_text(common.lrv() / "lrv_m1_EMPTY.csv"), "meta;EMPTY;1700000000;1700086400\r\n");
  EXPECT_FALSE(history::m1_cache_find({"EMPTY"}, 1'700'000'000'000, 1'700'086'400'000));

  launch = start_m1_export(fake.terminal, data_dir, {"EURUSD", "NOPE"}, 1'700'000'000, 1'700'086'400, "", "");
  ASSERT_TRUE(launch.ok()) << launch.error();
  status = wait_status(launch.value().started_at_ms);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "symbol not found: NOPE");
}

std::string bar_line(const std::string& symbol, int64_t t) {
  return symbol + ";" + std::to_string(t) + ";1;1;1;1\n";
}

// The first line of the symbol's M1 file, without its line end.
std::string meta_line_of(const CommonFolder& common, const std::string& symbol) {
  std::string csv = read_text(common.lrv() / ("lrv_m1_" + symbol + ".csv"));
  return csv.substr(0, csv.find('\r'));
}

// Seven bars, 30 days apart, over a request of 200 days: the file and its meta line claim only
// what the terminal handed over, and nothing partial counts as a success. Bars that the broker
// has but the terminal does not hold ("Max bars in chart") end the export naming the dates and
// the limit; a broker whose history starts later gives what there is, claimed from the start.
TEST_F(M1ExportRun, TheFileClaimsOnlyWhatTheTerminalHandedOver) {
  const int64_t from = 1'700'000'000, day = 86'400;
  std::string bars;
  for (int k = 0; k <= 6; ++k) bars += bar_line("EURUSD", from + k * 30 * day);
  const std::string unreachable =
      "M1 bars of EURUSD from 2023.11.14 22:13 cannot be copied: the terminal holds them from ";
  struct Case {
    std::map<std::string, std::string> settings;
    bool ok;
    std::string message, meta;
  } cases[] = {
      {{{"m1_max_bars", "2"}},
       false,
       unreachable +
           "2024.04.12 22:13, the server from 2023.11.14 22:13; raise Max bars in chart (TERMINAL_MAXBARS 2)",
       ""},
      // a first chunk that straddles the oldest bar held
      {{{"m1_max_bars", "5"}},
       false,
       unreachable +
           "2024.01.13 22:13, the server from 2023.11.14 22:13; raise Max bars in chart (TERMINAL_MAXBARS 5)",
       ""},
      {{{"m1_first_date", std::to_string(from + 100 * day)}}, true, "", "meta;EURUSD;1700000000;1715552000"},
      // a script the terminal stops reports no success, and its short file goes
      {{{"m1_stop_after_copies", "1"}}, false, "stopped", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.begin()->first);
    std::filesystem::remove(common.lrv() / "lrv_m1_EURUSD.csv");
    auto status = run(install(bars, c.settings), {"EURUSD"}, from, from + 200 * day);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->ok, c.ok);
    EXPECT_EQ(status->message, c.message);
    if (c.meta == "none") {
      EXPECT_FALSE(std::filesystem::exists(common.lrv() / "lrv_m1_EURUSD.csv"));
    } else if (!c.meta.empty()) {
      EXPECT_EQ(meta_line_of(common, "EURUSD"), c.meta);
    }
    EXPECT_FALSE(history::m1_cache_find({"EURUSD"}, from * 1000, (from + 200 * day) * 1000));
    // the bars of the broker that starts later are found from the start on
    if (c.ok) {
      EXPECT_TRUE(history::m1_cache_find({"EURUSD"}, from * 1000, (from + 180 * day) * 1000));
    }
  }
}

// A chunk that CopyRates cannot copy ends the export; the meta line claims only the bars before it.
TEST_F(M1ExportRun, AChunkThatCannotBeCopiedEndsTheExport) {
  const int64_t from = 1'700'000'000, day = 86'400;
  std::string bars;
  for (int k = 0; k <= 6; ++k) bars += bar_line("EURUSD", from + k * 30 * day);
  auto status = run(install(bars, {{"m1_copy_error_from", std::to_string(from + 90 * day)}}), {"EURUSD"},
                    from, from + 200 * day);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(status->message,
            "cannot copy M1 bars of EURUSD from 2024.02.12 22:13 to 2024.05.12 22:13 (error 4401)");
  EXPECT_EQ(meta_line_of(common, "EURUSD"), "meta;EURUSD;1700000000;1707776000");
  EXPECT_FALSE(history::m1_cache_find({"EURUSD"}, from * 1000, (from + 200 * day) * 1000));
}

// A last chunk wholly after the newest bar (a range that ends today or on a weekend) answers -1:
// the export ends there, complete, its meta line ending at the last bar (and starting at the
// start, as the broker has nothing before its first bar).
TEST_F(M1ExportRun, AChunkAfterTheNewestBarEndsTheExportComplete) {
  const int64_t from = 1'700'000'000, day = 86'400;
  auto status = run(install(bar_line("EURUSD", from + 60) + bar_line("EURUSD", from + 100 * day)), {"EURUSD"},
                    from, from + 200 * day);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok) << status->message;
  EXPECT_EQ(status->bars, 2);
  EXPECT_EQ(meta_line_of(common, "EURUSD"), "meta;EURUSD;1700000000;1708640000");
}

// CopyRates answers only what is ready when its time-out runs out: the chunk is copied again.
TEST_F(M1ExportRun, AShortAnswerOnTimeOutIsCopiedAgain) {
  const int64_t from = 1'700'000'000;
  std::string bars;
  for (int k = 0; k < 6; ++k) bars += bar_line("EURUSD", from + 60 * k);
  auto status = run(install(bars, {{"m1_answer_ms", "400"}}), {"EURUSD"}, from, from + 86'400);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok) << status->message;
  EXPECT_EQ(status->bars, 6);
  EXPECT_EQ(meta_line_of(common, "EURUSD"), "meta;EURUSD;1700000000;1700000300");
}

// Chunks meet without a gap when the start is not on a whole minute.
TEST_F(M1ExportRun, ChunksMeetWithoutAGap) {
  const int64_t from = 1'700'000'030, boundary = from + 7'776'000;
  // a bar before the start, so the chunks start at it and not at the first bar held
  auto fake = install(bar_line("EURUSD", 1'699'999'980) + bar_line("EURUSD", 1'700'000'040) +
                      bar_line("EURUSD", boundary + 10) + bar_line("EURUSD", boundary + 70));
  auto status = run(fake, {"EURUSD"}, from, from + 100 * 86'400);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok) << status->message;
  EXPECT_EQ(status->bars, 3);
  EXPECT_NE(read_text(common.lrv() / "lrv_m1_EURUSD.csv").find(std::to_string(boundary + 10) + ";"),
            std::string::npos);
}

// The done file is moved into place: a poll never reads it empty.
TEST_F(M1ExportRun, ThePollNeverReadsAnEmptyDoneFile) {
  auto fake = install(bar_line("EURUSD", 1'700'000'040));
  auto launch = start_m1_export(fake.terminal, data_dir, {"EURUSD"}, 1'700'000'000, 1'700'086'400, "", "");
  ASSERT_TRUE(launch.ok()) << launch.error();
  std::optional<history::M1ExportStatus> first;
  for (int i = 0; i < 2000 && !first; ++i) {
    first = history::m1_export_status(launch.value().started_at_ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->ok) << first->message;
  EXPECT_EQ(first->bars, 1);
}

// A range that starts on a weekend finds the first bars of the week: a custom symbol's series,
// never reported synchronised, does not make the history wait run out.
TEST_F(M1ExportRun, AWeekendStartDoesNotRunTheHistoryWait) {
  const int64_t saturday = 1'700'265'600, monday = saturday + 2 * 86'400;
  auto fake =
      install(bar_line("EURUSD", monday) + bar_line("LATE", saturday + 8 * 86'400), {{"m1_synced", "0"}});
  auto status = run(fake, {"EURUSD", "LATE"}, saturday, saturday + 10 * 86'400);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok) << status->message;
  // a symbol with no bar in the week after the start waits its full length and is still exported
  EXPECT_EQ(status->bars, 2);
}

TEST_F(M1ExportRun, RefusalsBeforeAnythingIsWritten) {
  auto fake = install("");
  auto scripts = std::filesystem::path(data_dir) / "MQL5";
  struct Case {
    std::vector<std::string> symbols;
    const char* login;
    std::string server;
    const char* error;
  } cases[] = {
      {{}, "", "", "no symbols requested"},
      {{"EURUSD", "A;B"}, "", "", "invalid symbol: contains \";\""},
      {{"A,B"}, "", "", "invalid symbol: contains \",\""},
      {{"A\nB"}, "", "", "invalid symbol: contains a control character"},
      {{"../x"}, "", "", "invalid symbol: contains \"/\""},
      {{"EURUSD"}, "1\r\n[Tester]", "", "invalid login: contains a line break or NUL"},
      {{"EURUSD"}, "1", std::string("S\0X", 3), "invalid server: contains a line break or NUL"},
  };
  // Only a terminal that discovery finds is compiled beside and started.
  auto unknown = lrv::testing::make_fake_install((dir.path() / "unknown").string(), {{"data_dir", data_dir}});
  for (const std::string& exe : {unknown.terminal, std::string("/bin/sh"), std::string()}) {
    SCOPED_TRACE(exe);
    auto r = start_m1_export(exe, data_dir, {"EURUSD"}, 0, 1, "", "");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), lrv::discovery::not_a_found_terminal);
    EXPECT_FALSE(std::filesystem::exists(scripts));
    EXPECT_FALSE(std::filesystem::exists(unknown.dir + "/runs"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto r = start_m1_export(fake.terminal, data_dir, c.symbols, 0, 1, c.login, c.server);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(std::filesystem::exists(scripts));
  }
}

// The user's open terminal is left alone: the export is refused before it writes anything.
TEST_F(M1ExportRun, ARunningTerminalIsRefusedNeverClosed) {
  auto fake = install("EURUSD;1700000000;1;1;1;1\n", {{"lifetime_ms", "20000"}});
  int by_hand = 0;
  ASSERT_EQ(platform::start_process({fake.terminal, {}}, by_hand), 0);
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, by_hand));
  auto refused = start_m1_export(fake.terminal, data_dir, {"EURUSD"}, 1'700'000'000, 1'700'000'060, "", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Close the MT5 terminal before export — it is already running.");
  EXPECT_TRUE(platform::process_running(by_hand));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data_dir) / "MQL5" / "Scripts" / "LRV"));
  EXPECT_FALSE(std::filesystem::exists(common.lrv() / "lrv_m1_req.txt"));
  EXPECT_FALSE(std::filesystem::exists(common.files() / "lrv_run_claim.txt"));
  ::kill(by_hand, SIGKILL);
}

TEST_F(M1ExportRun, AWaitEndsWhenTheTerminalExitsWithoutItsDoneFile) {
  auto fake = install("EURUSD;1700000000;1;1;1;1\n", {{"m1_export_ms", "20000"}});
  auto launch = start_m1_export(fake.terminal, data_dir, {"EURUSD"}, 1'700'000'000, 1'700'000'060, "", "");
  ASSERT_TRUE(launch.ok()) << launch.error();
  int pid = static_cast<int>(launch.value().pid);
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, pid));
  EXPECT_FALSE(history::m1_export_status(launch.value().started_at_ms));
  ::kill(pid, SIGKILL);
  auto status = wait_status(launch.value().started_at_ms);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(status->message, "the terminal exited without finishing the M1 export");
  // An older run's end says nothing of a later wait.
  EXPECT_FALSE(history::m1_export_status(now_unix_ms() + 60'000));
}

// A terminal that wrote half a day (721 bars to 12:00) and exited leaves a file whose meta line is
// the request's: it covers nothing, however near its last bar is, until an export of it ends.
TEST_F(M1ExportRun, AFileCutShortByAnExportThatNeverEndedCoversNothing) {
  constexpr int64_t day = 1'699'920'000;  // 2023-11-14 00:00 UTC, a Tuesday
  std::string whole;
  for (int i = 0; i < 1440; ++i) whole += "EURUSD;" + std::to_string(day + i * 60) + ";1;1;1;1\n";
  auto fake = install(whole, {{"m1_export_ms", "20000"}});
  auto launch = start_m1_export(fake.terminal, data_dir, {"EURUSD"}, day, day + 86'400, "", "");
  ASSERT_TRUE(launch.ok()) << launch.error();
  int pid = static_cast<int>(launch.value().pid);
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, pid));
  std::string cut = "meta;EURUSD;" + std::to_string(day) + ";" + std::to_string(day + 86'400) + "\r\n";
  for (int i = 0; i <= 720; ++i) cut += std::to_string(day + i * 60) + ";1;1;1;1\r\n";
  write_text(common.lrv() / "lrv_m1_EURUSD.csv", cut);
  EXPECT_FALSE(history::m1_cache_find({"EURUSD"}, day * 1000, (day + 86'340) * 1000));
  ::kill(pid, SIGKILL);
  auto status = wait_status(launch.value().started_at_ms);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok);
  EXPECT_FALSE(history::m1_cache_find({"EURUSD"}, day * 1000, (day + 86'340) * 1000));
  EXPECT_FALSE(history::m1_cache_find({"EURUSD"}, day * 1000, (day + 3600) * 1000));

  // An export of another symbol leaves the mark; one of this symbol that ends lifts it.
  auto other = install("GBPUSD;" + std::to_string(day) + ";1;1;1;1\n" + whole);
  auto gbp = run(other, {"GBPUSD"}, day, day + 60);
  ASSERT_TRUE(gbp && gbp->ok) << (gbp ? gbp->message : "no status");
  EXPECT_FALSE(history::m1_cache_find({"EURUSD"}, day * 1000, (day + 86'340) * 1000));
  auto whole_run = run(other, {"EURUSD"}, day, day + 86'400);
  ASSERT_TRUE(whole_run && whole_run->ok) << (whole_run ? whole_run->message : "no status");
  EXPECT_TRUE(history::m1_cache_find({"EURUSD"}, day * 1000, (day + 86'340) * 1000));
  EXPECT_TRUE(history::m1_cache_find({"GBPUSD"}, day * 1000, day * 1000));
}

// While an export holds the common folder its terminal counts as running from the start, and a
// symbol export or a second M1 export of the same terminal is refused before it closes anything.
TEST_F(M1ExportRun, AnExportInFlightKeepsItsTerminalFromEveryOtherScriptRun) {
  auto fake = install("EURUSD;1700000000;1;1;1;1\n", {{"m1_export_ms", "20000"}});
  auto launch = start_m1_export(fake.terminal, data_dir, {"EURUSD"}, 1'700'000'000, 1'700'000'060, "", "");
  ASSERT_TRUE(launch.ok()) << launch.error();
  int pid = static_cast<int>(launch.value().pid);
  EXPECT_TRUE(terminal_running(fake.terminal));
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, pid));
  auto symbols =
      symbols::start_symbols_export(fake.terminal, data_dir, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(symbols.ok());
  EXPECT_NE(symbols.error().find("another script run of this terminal still uses"), std::string::npos)
      << symbols.error();
  EXPECT_FALSE(
      start_m1_export(fake.terminal, data_dir, {"GBPUSD"}, 1'700'000'000, 1'700'000'060, "", "").ok());
  EXPECT_TRUE(platform::process_running(pid));
  EXPECT_EQ(read_text(common.lrv() / "lrv_m1_req.txt"),
            "EURUSD;1700000000;1700000060;" + std::to_string(launch.value().started_at_ms));
  ::kill(pid, SIGKILL);
}

TEST_F(M1ExportRun, CompilerAndCommonFolderFailures) {
  auto fake = registered(
      lrv::testing::make_fake_install((dir.path() / "nocompiler").string(), {}, "terminal64.exe", false));
  auto r = start_m1_export(fake.terminal, data_dir, {"EURUSD"}, 0, 1, "", "");
  EXPECT_EQ(r.error(), "metaeditor64.exe not found next to the terminal");
  EXPECT_FALSE(std::filesystem::exists(common.lrv() / "lrv_m1_req.txt"));
  auto ok = install("");
  std::filesystem::remove_all(common.files());
  r = start_m1_export(ok.terminal, data_dir, {"EURUSD"}, 0, 1, "", "");
  EXPECT_EQ(r.error(), "Common\\Files not found");
  // An exchange folder that cannot be made names its cause.
  std::filesystem::create_directories(common.files());
  write_text(common.lrv(), "a file where the folder belongs");
  r = start_m1_export(ok.terminal, data_dir, {"EURUSD"}, 0, 1, "", "");
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(std::filesystem::exists(common.files() / "lrv_run_claim.txt"));
}

}  // namespace
}  // namespace lrv::tester
