/*
 * Runs the symbol export from start to finish against a fake terminal installed in a temporary
 * folder. A start picks a chart symbol, places and compiles the script, writes the start
 * configuration and launches the terminal; the script then leaves its list in the common folder,
 * where the tests read it back by the run's start time and login. The fixture's folders and the
 * APPDATA setting are shared by these steps, so an install has to be registered before a start
 * accepts it. The remaining tests cover the refusals, and what must stay untouched when a start is
 * refused.
 */
#include "symbols/symbols_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib/text_codec.h"
#include "symbols/export_symbols_script.h"
#include "symbols/symbols_read.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_processes.h"
#include "tests/fake_terminal/fake_install.h"
#include "tests/symbols/common_folder_fixture.h"

namespace {

namespace fs = std::filesystem;
using lrv::symbols::symbols_export_config;
using lrv::testing::read_bytes;
using lrv::testing::utf16le;
using lrv::testing::write_bytes;

TEST(SymbolsExportConfig, CommonSectionOnlyWithALogin) {
  // Login and server are trimmed before they are written. A blank server drops just its own line,
  // but a blank login drops the whole [Common] section, even when a server is given.
  EXPECT_EQ(symbols_export_config("EURUSD", " 123 ", " Srv-1 "),
            "[StartUp]\r\nSymbol=EURUSD\r\nPeriod=H1\r\nScript=LRV\\LrvExportSymbols\r\n"
            "[Common]\r\nLogin=123\r\nServer=Srv-1\r\n");
  EXPECT_EQ(
      symbols_export_config("X", "123", " "),
      "[StartUp]\r\nSymbol=X\r\nPeriod=H1\r\nScript=LRV\\LrvExportSymbols\r\n[Common]\r\nLogin=123\r\n");
  EXPECT_EQ(symbols_export_config("X", "  ", "Srv"),
            "[StartUp]\r\nSymbol=X\r\nPeriod=H1\r\nScript=LRV\\LrvExportSymbols\r\n");
}

TEST(SymbolsExportScript, KeepsItsBindingTexts) {
  // These texts tie the script to the code around it: file names, header keys and exit calls that
  // the reading side or the fake terminal counts on. An edit of the script that loses one of them
  // fails here by name.
  std::string_view text = lrv::history::export_symbols_script_text();
  for (const char* needle :
       {"#property version   \"1.00\"", "\"lrv_symbols.csv\"", "\"server=\"", "\"login=\"", "WAIT_PASSES 60",
        "WAIT_MS     500", "SymbolsTotal(false)", "SYMBOL_PATH", "SYMBOL_SELECT", "TerminalClose(1)",
        "TerminalClose(0)", "FileMove"}) {
    EXPECT_NE(text.find(needle), std::string_view::npos) << needle;
  }
}

// Adds a terminal data folder and a two-symbol list to the temporary common folder, with helpers
// to install a fake terminal and to wait on its run.
class SymbolsExport : public lrv::testing::CommonFolderTest {
 protected:
  void SetUp() override {
    // The base step comes first because it points APPDATA at the temporary tree and creates
    // common_, which the tests write into.
    CommonFolderTest::SetUp();
    data_dir_ = tree_.path() / "MetaQuotes" / "Terminal" / "FA1E0003";
    fs::create_directories(data_dir_);
    write_bytes(tree_.path() / "list.txt", "EURUSD;Forex\\Majors;1\nXAUUSD;Metals;0\n");
  }

  // Builds a fake terminal and registers it under the data folder's name, so that discovery finds
  // it. A test that needs two installs passes a second folder name.
  lrv::testing::FakeInstall install(std::map<std::string, std::string> settings,
                                    const std::string& folder = "mt5") {
    settings["data_dir"] = data_dir_.string();
    settings["symbols_list"] = (tree_.path() / "list.txt").string();
    // emplace leaves a value the test has already set, so these two are defaults, whereas data_dir
    // and symbols_list above are overwritten whatever the test passed.
    settings.emplace("symbols_login", "555");
    settings.emplace("symbols_server", "Fake-Srv");
    auto fake = lrv::testing::make_fake_install((tree_.path() / folder).string(), settings);
    lrv::testing::register_fake_install(fake, tree_.path().string(), "FA1E0003");
    return fake;
  }

  // Polls the list as the page does until it comes or the limit passes.
  std::optional<lrv::symbols::SymbolList> poll(std::uint64_t min_ms,
                                               const std::optional<std::string>& login) {
    // The steady clock keeps the ten-second limit unaffected by changes to the system time. The
    // limit is generous because a run that succeeds returns at the first accepted read.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (auto list = lrv::symbols::read_symbols_export(min_ms, login)) return list;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // Waits until the terminal's run has ended, as a second script run must.
  static bool run_ended(const lrv::testing::FakeInstall& fake) {
    // Returns false after ten seconds instead of looping on, so a terminal that hangs fails the
    // calling test's assertion.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lrv::terminal_running(fake.terminal)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  fs::path data_dir_;
};

TEST_F(SymbolsExport, ExportsThroughTheScriptAndReadsTheList) {
  auto fake = install({{"symbols_delay_ms", "400"}, {"real_sleep", "1"}});
  // The stale list carries the same login as the new run, so the login alone could not tell the
  // two apart; the start has to remove it along with the old done file.
  write_bytes(common_ / "lrv_symbols.csv", "server=Old\nlogin=555\nOLD;x;1\n");
  write_bytes(common_ / "lrv_symbols_done.txt", "run=1\r\n");
  auto launch = lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), " 555 ", "Fake-Srv",
                                                   std::nullopt);
  ASSERT_TRUE(launch.ok()) << launch.error();
  EXPECT_FALSE(fs::exists(common_ / "lrv_symbols.csv"));  // the old list is gone before the start
  EXPECT_FALSE(fs::exists(common_ / "lrv_symbols_done.txt"));
  // the script reads the run's name, which its done file gives once the list is in place
  EXPECT_EQ(read_bytes(common_ / "lrv_symbols_req.txt"), std::to_string(launch.value().started_at_ms));
  // The launched process records its configuration on its own time, so the test waits for that
  // record before comparing it.
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, static_cast<int>(launch.value().pid)));
  EXPECT_EQ(lrv::testing::fake_run_config(fake, static_cast<int>(launch.value().pid)),
            utf16le("[StartUp]\r\nSymbol=EURUSD\r\nPeriod=H1\r\nScript=LRV\\LrvExportSymbols\r\n"
                    "[Common]\r\nLogin=555\r\nServer=Fake-Srv\r\n"));
  // While the script waits between the header and the symbols no half list can be read.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // About 150 ms have passed of the 400 ms delay set above, so this read falls inside the pause.
  // An empty result shows that the list appears under its final name only when complete.
  EXPECT_FALSE(lrv::symbols::read_symbols_export(launch.value().started_at_ms, "555"));

  auto list = poll(launch.value().started_at_ms, "555");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list->server, "Fake-Srv");
  ASSERT_EQ(list->symbols.size(), 2u);
  EXPECT_EQ(list->symbols[1].name, "XAUUSD");
  EXPECT_FALSE(list->symbols[1].watch);
  // The accepted read also leaves a copy named after the login, and stores a known symbol for the
  // server; "Fake-Srv" becomes "Fake_Srv" in that file's name.
  EXPECT_TRUE(fs::exists(common_ / "lrv_symbols_555.csv"));
  EXPECT_EQ(read_bytes(common_ / "lrv_known_Fake_Srv.txt"), "EURUSD");

  fs::path source = data_dir_ / "MQL5" / "Scripts" / "LRV" / "LrvExportSymbols.mq5";
  // The source on disk is the script text with a UTF-8 byte-order mark in front, so a comparison
  // with the bare text would fail.
  EXPECT_EQ(read_bytes(source), "\xEF\xBB\xBF" + std::string(lrv::history::export_symbols_script_text()));
  EXPECT_TRUE(fs::exists(source.parent_path() / "LrvExportSymbols.ex5"));
}

TEST_F(SymbolsExport, LoginIsWrittenOnceTheTerminalHasLoggedIn) {
  write_bytes(tree_.path() / "list.txt", "US500;Индексы\\US;1\n");
  // A log-in that never comes ends the wait; the list names no login rather than account 0.
  auto never = install({{"symbols_login_ms", "-1"}});
  auto launch =
      lrv::symbols::start_symbols_export(never.terminal, data_dir_.string(), "555", "", std::nullopt);
  ASSERT_TRUE(launch.ok()) << launch.error();
  // No login is expected in this poll, because a list that names none is refused as soon as one is
  // asked for, as the read with "555" below shows.
  auto list = poll(launch.value().started_at_ms, std::nullopt);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->login);
  EXPECT_EQ(read_bytes(common_ / "lrv_symbols.csv").find("login="), std::string::npos);
  EXPECT_FALSE(lrv::symbols::read_symbols_export(launch.value().started_at_ms, "555"));
  EXPECT_FALSE(fs::exists(common_ / "lrv_symbols_0.csv"));
  // the page polls with the login it asked for and learns why no list comes
  auto answer = lrv::symbols::symbols_export_answer(launch.value().started_at_ms, "555");
  // The same situation reads as an empty result through read_symbols_export but as an error here,
  // which lets a caller stop polling rather than wait for its limit.
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "no login");

  // A log-in that comes late is waited for by the script itself.

  // another folder: the terminal of the first run may still be ending
  auto fake = install({{"symbols_login_ms", "300"}}, "mt5_late");
  launch = lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), "555", "", std::nullopt);
  ASSERT_TRUE(launch.ok()) << launch.error();
  // Asking for "555" makes this poll pass over the first run's list, which has no login, and the
  // new start time rules it out as well.
  list = poll(launch.value().started_at_ms, "555");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->symbols.size(), 1u);
  EXPECT_EQ(list->symbols[0].path, "Индексы\\US");
}

TEST_F(SymbolsExport, ChartSymbolFromManualThenKnownThenDefault) {
  auto fake = install({});
  // The manual symbol is trimmed before use. With no login the configuration has no [Common]
  // section, although a server is given.
  auto first =
      lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), std::nullopt, "Srv", "  GBPUSD ");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, static_cast<int>(first.value().pid)));
  EXPECT_EQ(lrv::testing::fake_run_config(fake, static_cast<int>(first.value().pid)),
            utf16le("[StartUp]\r\nSymbol=GBPUSD\r\nPeriod=H1\r\nScript=LRV\\LrvExportSymbols\r\n"));
  // The manual symbol is remembered for the server, which is what the blank manual value below
  // falls back to.
  EXPECT_EQ(read_bytes(common_ / "lrv_known_Srv.txt"), "GBPUSD");
  std::string data = data_dir_.string();
  EXPECT_EQ(lrv::symbols::export_chart_symbol(" ", "Srv", data), "GBPUSD");
  // A stored name that starts with a digit breaks the symbol rule, so it is ignored rather than
  // passed on. The data folder has no bases folder here, which leaves the default EURUSD.
  write_bytes(common_ / "lrv_known_Srv.txt", "1BAD");
  EXPECT_EQ(lrv::symbols::export_chart_symbol("", "Srv", data), "EURUSD");
  EXPECT_EQ(lrv::symbols::export_chart_symbol("", "", data), "EURUSD");
}

TEST_F(SymbolsExport, ChartSymbolFallsBackToOneTheTerminalLists) {
  // A broker that names its symbols with a suffix has no plain "EURUSD".
  fs::create_directories(data_dir_ / "bases" / "Srv" / "history" / "AUDCADm");
  // AUDCADm comes first by name, yet EURUSDm is expected, so a name that extends the default is
  // preferred to the first one in order.
  fs::create_directories(data_dir_ / "bases" / "Srv" / "history" / "EURUSDm");
  fs::create_directories(data_dir_ / "bases" / "Other" / "history" / "GBPJPY.a");
  std::string data = data_dir_.string();
  EXPECT_EQ(lrv::symbols::export_chart_symbol("", "Srv", data), "EURUSDm");
  // With no EURUSD variant under this server, the symbol it does have is taken.
  EXPECT_EQ(lrv::symbols::export_chart_symbol("", "Other", data), "GBPJPY.a");
  // A blank server searches across the server folders, while a named server without a folder gets
  // the plain default and borrows nothing from the others.
  EXPECT_EQ(lrv::symbols::export_chart_symbol("", "", data), "EURUSDm");
  EXPECT_EQ(lrv::symbols::export_chart_symbol("", "Gone", data), "EURUSD");
}

TEST_F(SymbolsExport, ChartSymbolFoldersAreMatchedInAnyCase) {
  // Windows, and so a terminal under Wine, makes no difference of case in folder names.
  for (const auto& [bases, history] :
       {std::pair("Bases", "History"), std::pair("BASES", "history"), std::pair("bases", "HISTORY")}) {
    // On a case-sensitive file system these are three different folders. Clearing them all keeps a
    // folder from the previous round from satisfying the lookup in this one.
    fs::remove_all(data_dir_ / "Bases");
    fs::remove_all(data_dir_ / "BASES");
    fs::remove_all(data_dir_ / "bases");
    fs::create_directories(data_dir_ / bases / "Srv" / history / "EURUSDm");
    EXPECT_EQ(lrv::symbols::export_chart_symbol("", "Srv", data_dir_.string()), "EURUSDm")
        << bases << history;
    EXPECT_EQ(lrv::symbols::export_chart_symbol("", "", data_dir_.string()), "EURUSDm") << bases << history;
  }
}

TEST_F(SymbolsExport, UnchangedScriptIsNotRecompiledAndAChangedOneIs) {
  auto fake = install({});
  ASSERT_TRUE(
      lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), "", "", std::nullopt).ok());
  // The fake compiler leaves this file when it runs. Removing it after the first start turns its
  // presence into a sign of a further compile.
  fs::remove(fake.dir + "/compiler_args.txt");
  // The first terminal must have exited before the same one is started again, otherwise the second
  // start would meet a run still in progress.
  ASSERT_TRUE(run_ended(fake));
  ASSERT_TRUE(
      lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), "", "", std::nullopt).ok());
  EXPECT_FALSE(fs::exists(fake.dir + "/compiler_args.txt"));
  fs::path source = data_dir_ / "MQL5" / "Scripts" / "LRV" / "LrvExportSymbols.mq5";
  // Source text that differs from the built-in script must bring on a new compile, even though a
  // compiled file from the first start is already there.
  write_bytes(source, "changed");
  ASSERT_TRUE(run_ended(fake));
  ASSERT_TRUE(
      lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), "", "", std::nullopt).ok());
  EXPECT_TRUE(fs::exists(fake.dir + "/compiler_args.txt"));
}

TEST_F(SymbolsExport, FailedCompileDoesNotPassWithAStaleBuild) {
  auto fake = install({{"compile", "keep"}});
  fs::path dir = data_dir_ / "MQL5" / "Scripts" / "LRV";
  // The old source differs from the script, so a compile is needed, and the old build is present
  // beforehand. Merely finding an .ex5 afterwards would therefore prove nothing; the start must
  // still report failure.
  write_bytes(dir / "LrvExportSymbols.ex5", "old build");
  write_bytes(dir / "LrvExportSymbols.mq5", "old source");
  auto launch = lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), "", "", std::nullopt);
  ASSERT_FALSE(launch.ok());
  EXPECT_EQ(launch.error(), "MQL5 compilation failed (no .ex5 produced)");
}

TEST_F(SymbolsExport, ScriptThatCannotWriteLeavesNoList) {
  auto fake = install({{"symbols_open", "fail"}});
  auto launch =
      lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), "555", "", std::nullopt);
  ASSERT_TRUE(launch.ok());
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, static_cast<int>(launch.value().pid)));
  // An absent list cannot be polled for, so the script gets a fixed time in which it could have
  // written one. The read below expects no login, which rules out a login mismatch as the reason
  // for its empty result.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(lrv::symbols::read_symbols_export(launch.value().started_at_ms, std::nullopt));
}

TEST_F(SymbolsExport, TheWaitEndsOnceTheTerminalHasExitedWithoutItsList) {
  auto fake = install({{"symbols_open", "fail"}});
  auto launch =
      lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), "555", "", std::nullopt);
  ASSERT_TRUE(launch.ok());
  std::optional<std::string> failure;
  // At most 500 rounds of 20 ms, about ten seconds, and the loop ends at the first error. If none
  // comes, failure stays empty and the comparison below fails.
  for (int i = 0; i < 500 && !failure; ++i) {
    auto answer = lrv::symbols::symbols_export_answer(launch.value().started_at_ms, "555", fake.terminal);
    if (!answer.ok()) failure = answer.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // the script names why in its done file
  EXPECT_EQ(failure,
            "the terminal exited without writing its symbol list: the symbol list cannot be written "
            "(error 5004)");
  // A read that waits for nothing stays quiet.
  EXPECT_TRUE(lrv::symbols::symbols_export_answer(0, std::nullopt, fake.terminal).ok());
}

TEST_F(SymbolsExport, ValuesThatWouldBreakTheConfigurationAreRefused) {
  auto fake = install({});
  struct Case {
    std::optional<std::string> login, server, manual;
    const char* error;
  };
  // Line breaks in a value would add lines of their own to the configuration: the first row would
  // gain a Server line and the second a [Tester] section. The third row gives its length, 4, so
  // that the NUL stays part of the string.
  const Case cases[] = {{"1\r\nServer=x", std::nullopt, std::nullopt, "login may not hold CR, LF or NUL"},
                        {"1", "S\n[Tester]", std::nullopt, "server may not hold CR, LF or NUL"},
                        {"1", "S", std::string("EUR\0", 4), "manual symbol may not hold CR, LF or NUL"}};
  for (const Case& c : cases) {
    auto launch =
        lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), c.login, c.server, c.manual);
    ASSERT_FALSE(launch.ok());
    EXPECT_EQ(launch.error(), c.error);
  }
  // The script folder was never created, so the values are checked before anything is written to
  // the data folder.
  EXPECT_FALSE(fs::exists(data_dir_ / "MQL5"));
}

TEST_F(SymbolsExport, OnlyATerminalThatDiscoveryFindsIsUsed) {
  // This install is complete but is not registered, so discovery does not know it.
  auto stray =
      lrv::testing::make_fake_install((tree_.path() / "stray").string(), {{"data_dir", data_dir_.string()}});
  write_bytes(common_ / "lrv_symbols.csv", "server=Old\nlogin=555\nOLD;x;1\n");
  // Three kinds of path get the same refusal: a working but unregistered terminal, an existing
  // program that is no terminal, and an empty path.
  for (const std::string& exe : {stray.terminal, std::string("/bin/sh"), std::string()}) {
    auto launch = lrv::symbols::start_symbols_export(exe, data_dir_.string(), "555", "Srv", "GBPUSD");
    ASSERT_FALSE(launch.ok());
    EXPECT_EQ(launch.error(), lrv::discovery::not_a_found_terminal);
  }
  // The refusal comes before any side effect: no script is placed, the old list is kept, the
  // manual symbol GBPUSD is not remembered, and neither compiler nor terminal has run.
  EXPECT_FALSE(fs::exists(data_dir_ / "MQL5"));
  EXPECT_TRUE(fs::exists(common_ / "lrv_symbols.csv"));
  EXPECT_FALSE(fs::exists(common_ / "lrv_known_Srv.txt"));
  EXPECT_FALSE(fs::exists(stray.dir + "/compiler_args.txt"));
  EXPECT_FALSE(fs::exists(stray.dir + "/runs"));
}

TEST_F(SymbolsExport, MissingCompilerFails) {
  // The last argument leaves the compiler out of the install. It is still registered, so the start
  // gets past discovery and fails on the missing compiler instead.
  auto fake = lrv::testing::make_fake_install((tree_.path() / "bare").string(), {}, "terminal64.exe", false);
  lrv::testing::register_fake_install(fake, tree_.path().string(), "FA1E0004");
  auto launch = lrv::symbols::start_symbols_export(fake.terminal, data_dir_.string(), "", "", std::nullopt);
  ASSERT_FALSE(launch.ok());
  EXPECT_EQ(launch.error(), "metaeditor64.exe not found next to the terminal");
}

}  // namespace
