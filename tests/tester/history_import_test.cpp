/*
 * Runs whole history imports against a fake terminal and checks the outcome text, the stages, the
 * stored ticks and the files exchanged on the way. A test fills the cache with ticks or bars,
 * installs a fake terminal whose settings choose its behaviour, starts an import and polls for the
 * outcome. A refusal made before the terminal starts comes back as the error of the import call,
 * while a failure inside the script arrives only through the polled status. Within a test, later
 * imports meet the history that earlier ones left, so their order matters.
 */
#include "tester/history_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "lib/unix_time.h"
#include "platform/process.h"
#include "symbols/symbols_read.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_holder.h"
#include "tester/custom_symbol_name.h"
#include "tester/import_script.h"
#include "tester/import_status.h"
#include "tests/fake_terminal/fake_install.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/scoped_env.h"
#include "tests/tester/import_fixture.h"

namespace {

namespace fs = std::filesystem;
using lrv::testing::read_bytes;
using lrv::testing::tick_at;
using lrv::testing::utf16le;

constexpr std::int64_t jul1 = 1'719'792'000;  // 2024-07-01 00:00 UTC

// Gives each test a temporary tree of its own that holds the cache, the terminal's data folder and
// the common files folder. APPDATA points into that tree, so the code under test looks there and
// not in the user's real profile.
class HistoryImport : public ::testing::Test {
 protected:
  // APPDATA is set before a test body runs, because the import finds the common files folder
  // through the environment and takes no parameter for it.
  void SetUp() override {
    appdata_ = std::make_unique<lrv::testing::ScopedEnv>("APPDATA", tree_.path().string());
    common_ = tree_.path() / "MetaQuotes" / "Terminal" / "Common" / "Files";
    fs::create_directories(common_);
    fs::create_directories(data_);
  }

  // Settings come by value because data_dir is always overwritten with the fixture's folder. The
  // lifetime is only a default: emplace leaves a lifetime_ms that the caller has set. A test that
  // needs several installs passes a different folder for each.
  lrv::testing::FakeInstall install(std::map<std::string, std::string> settings,
                                    const std::string& folder = "mt5") {
    settings["data_dir"] = data_.string();
    settings.emplace("lifetime_ms", "100");
    auto fake = lrv::testing::make_fake_install((tree_.path() / folder).string(), settings);
    lrv::testing::register_fake_install(fake, tree_.path().string(), "FA1E0001");
    return fake;
  }

  // Holds everything fixed that the tests do not vary: the range of two hours from jul1, a shift
  // of 2 hours with the "eu" rule, the login 42 and no server. The first "EURUSD" is the cached
  // source, the last one the reference symbol for the new custom symbol.
  lrv::Result<lrv::history::ScriptLaunch> import(const lrv::testing::FakeInstall& fake,
                                                 const std::string& kind, bool force = false,
                                                 std::uint32_t digits = 5,
                                                 const std::string& symbol = "EURUSD.lrv",
                                                 const std::string& group = "Dukascopy") {
    return lrv::tester::mt5_import_history(fake.terminal, data_.string(), cache_.string(), "EURUSD", symbol,
                                           group, "EURUSD", digits, kind, jul1, jul1 + 7200, 2, "eu", force,
                                           "42", std::nullopt);
  }

  // Polls status and stage as the page does; answers the outcome and the stages seen.
  std::optional<lrv::tester::ImportStatus> wait(std::uint64_t min_ms,
                                                std::vector<std::string>* stages = nullptr) {
    // The deadline keeps a run without an outcome from hanging the test: after 15 s the answer is
    // nullopt, and the caller's ASSERT_TRUE fails.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      if (stages) {
        auto stage = lrv::tester::mt5_import_stage();
        // Polling sees the same stage many times, so only a change is recorded. A stage shorter
        // than the 5 ms pause could be missed, which is why tests that compare stages set
        // import_stage_ms to 100.
        if (stage && (stages->empty() || stages->back() != *stage)) stages->push_back(*stage);
      }
      // The status is read after the stage, so a stage present in the last round is still recorded
      // before the outcome ends the loop.
      if (auto status = lrv::tester::mt5_import_status(min_ms)) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  // Must stay the first member: cache_ and data_ are initialised from its path, and members are
  // built in the order of declaration. They are destroyed in reverse, so appdata_ goes before the
  // folder it points to.
  lrv::testing::TempFolder tree_;
  std::unique_ptr<lrv::testing::ScopedEnv> appdata_;
  fs::path common_;
  fs::path cache_ = tree_.path() / "cache";
  fs::path data_ = tree_.path() / "MetaQuotes" / "Terminal" / "FA1E0001";
};

TEST_F(HistoryImport, TicksReachTheCustomSymbolShifted) {
  // The ticks are spread over two cached hours, with one at the last millisecond of the first
  // minute, so the result shows that hours are joined in order and milliseconds are kept.
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.0834), tick_at(59'999, 1.08341)});
  lrv::testing::put_hour(cache_, "EURUSD", jul1 + 3600, {tick_at(1, 1.1)});
  auto fake = install({{"import_stage_ms", "100"}});
  std::uint64_t before = lrv::now_unix_ms();
  auto launch = import(fake, "ticks");
  ASSERT_TRUE(launch.ok()) << launch.error();
  // Works out at before + 3000, so the start time may lie at most 3 s after the moment read ahead
  // of the call.
  EXPECT_LE(launch.value().started_at_ms, before - 2000 + 5000);
  std::vector<std::string> stages;
  auto status = wait(launch.value().started_at_ms, &stages);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok) << status->message;
  EXPECT_EQ(status->message, "OK ticks 3");
  EXPECT_EQ(stages,
            (std::vector<std::string>{"params ok, creating symbol EURUSD.lrv", "symbol ready, opening csv"}));

  // The symbol's times are 3 hours ahead of UTC: the 2 passed by import and one more for summer
  // time in July. The second cached hour's tick at 1 ms therefore lands at local + 3'600'001.
  std::int64_t local = (jul1 + 3 * 3600) * 1000;
  EXPECT_EQ(read_bytes(fake.dir + "/custom/EURUSD.lrv.ticks"),
            std::to_string(local) + ";1.08340;1.08360\n" + std::to_string(local + 59'999) +
                ";1.08341;1.08361\n" + std::to_string(local + 3'600'001) + ";1.10000;1.10020\n");
  fs::path lrv = common_ / "LRV";
  // The run line carries the launch's start time, which ties an outcome to the import that asked
  // for it. The csv path is relative to the common files folder, and lines end in CR LF.
  EXPECT_EQ(read_bytes(lrv / "lrv_import_params.txt"),
            "run=" + std::to_string(launch.value().started_at_ms) +
                "\r\nsymbol=EURUSD.lrv\r\ngroup=Dukascopy\r\nreference=EURUSD\r\ncsv=LRV\\lrv_import_EURUSD."
                "lrv.csv\r\n"
                "kind=ticks\r\ndigits=5\r\nforce=0\r\n");
  // The start configuration is UTF-16LE, unlike the parameters file, and names the script by its
  // folder and name without an extension. The login appears here and not in the parameters.
  EXPECT_EQ(lrv::testing::fake_run_config(fake, static_cast<int>(launch.value().pid)),
            utf16le("[StartUp]\r\nSymbol=EURUSD\r\nPeriod=H1\r\nScript=LRV\\LrvImportHistory\r\n"
                    "[Common]\r\nLogin=42\r\n"));
  // The script's source is written with a UTF-8 byte order mark in front of the built-in text.
  EXPECT_EQ(read_bytes(data_ / "MQL5" / "Scripts" / "LRV" / "LrvImportHistory.mq5"),
            "\xEF\xBB\xBF" + std::string(lrv::history::import_script_text()));
  // The script also rewrites the terminal's symbol list, so the new symbol can be found there
  // right after the import, under its full "Custom\" path.
  EXPECT_NE(read_bytes(common_ / "lrv_symbols.csv").find("EURUSD.lrv;Custom\\Dukascopy\\EURUSD.lrv;1\r\n"),
            std::string::npos);
  // The list written by an import carries no login line, so a reader gets no login from it.
  EXPECT_EQ(read_bytes(common_ / "lrv_symbols.csv").find("login="), std::string::npos);
}

TEST_F(HistoryImport, BarsBecomeFourTicksAndExistingRangeIsSkipped) {
  // Each bar becomes four ticks, so two bars give 8. The second bar starts at 03:01:00 local time
  // and its last tick lies 45 s later, which is where the 03:01:45 in the skip message below comes
  // from.
  lrv::testing::put_day(cache_, "EURUSD", jul1,
                        {lrv::testing::bar_at(0, 1.1), lrv::testing::bar_at(60'000, 1.2)});
  auto fake = install({{"import_stage_ms", "100"}});
  std::vector<std::string> stages;
  ASSERT_TRUE(import(fake, "m1").ok());
  auto status = wait(0, &stages);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 8 (bars auto from ticks)");
  EXPECT_TRUE(status->ok);
  EXPECT_EQ(stages, (std::vector<std::string>{"params ok, creating symbol EURUSD.lrv",
                                              "symbol ready, opening csv", "checking existing ticks range",
                                              "checking existing bars range", "writing bars"}));
  // The same bars again lie within the existing range and add nothing: an error that names them.
  ASSERT_TRUE(import(fake, "bars").ok());
  // Passing 0 sets no earliest time, so this relies on the new import having removed the previous
  // done file; otherwise the first run's OK could be read again.
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(status->message,
            "ERROR: 2 bars inside the existing history of EURUSD.lrv, from 2024.07.01 03:00:00 to 2024.07.01 "
            "03:01:45, were skipped and none added: bars go into existing history only with force");
  // The forced run reports 8 ticks again, since the old history is cleared first and the same two
  // bars then count as new.
  ASSERT_TRUE(import(fake, "bars", true).ok());
  std::vector<std::string> forced;
  status = wait(0, &forced);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 8 (bars auto from ticks)");
  // Only this one stage is looked for, so the other stages of a forced run may change without
  // breaking the test.
  EXPECT_NE(std::find(forced.begin(), forced.end(), "force: clearing all data"), forced.end());
}

TEST_F(HistoryImport, TicksWithinTheExistingRangeAreNotSentAgain) {
  // These two ticks set the existing range to 0 to 1000 ms, which the second import overlaps on
  // purpose.
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1), tick_at(1000, 1.2)});
  auto fake = install({});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 2");
  // The range runs from the oldest tick to the newest: only the ticks around it are added.
  lrv::testing::put_hour(cache_, "EURUSD", jul1,
                         {tick_at(0, 1.1), tick_at(500, 1.15), tick_at(1000, 1.2), tick_at(2000, 1.3)});
  // Of the five ticks now cached, those at 0, 500 and 1000 ms fall inside the range and are
  // skipped. The one at 2000 ms and the one in the next hour are added.
  lrv::testing::put_hour(cache_, "EURUSD", jul1 + 3600, {tick_at(0, 1.4)});
  ASSERT_TRUE(import(fake, "ticks").ok());
  status = wait(0);
  ASSERT_TRUE(status);
  // the ticks inside the range, 500 ms among them, are named, as is force
  EXPECT_EQ(status->message,
            "OK ticks 2 (3 ticks inside the existing ticks of EURUSD.lrv, from 2024.07.01 03:00:00 to "
            "2024.07.01 03:00:01, were skipped: ticks go into existing ones only with force)");
  EXPECT_TRUE(status->ok);
  // Two ticks from the first import and two from the second. The tick at 500 ms is new but not
  // stored, because the test is whether it lies in the range, not whether it is a duplicate.
  EXPECT_EQ(lrv::testing::read_fake_lines(fake.dir + "/custom/EURUSD.lrv.ticks").size(), 4u);
  ASSERT_TRUE(import(fake, "ticks", true).ok());
  status = wait(0);
  ASSERT_TRUE(status);
  // With force nothing is skipped, so all five cached ticks are counted, 500 ms included.
  EXPECT_EQ(status->message, "OK ticks 5");
}

// CustomSymbolCreate takes Latin letters, digits and ".", "_", "&", "#" only, and short names:
// anything else is refused before a file is written or a terminal is closed or started.
TEST_F(HistoryImport, NamesTheTerminalRefusesStopBeforeAnythingIsTouched) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  auto fake = install({});
  // The last pair is one character too long: 7 for "Custom\", 5 for "Duka\", 84, 1 for the
  // separator and 31 for the name make 128. The accepted import at the end of the test has 83 in
  // place of 84 and so reaches 127 exactly.
  const std::pair<std::string, std::string> cases[] = {
      {"ЕвроДоллар", "Dukascopy"},
      {"EURUSD.lrv", "Индексы"},
      {"EUR/USD.lrv", "Dukascopy"},
      {std::string(32, 'E'), ""},
      {"EURUSD.lrv", std::string(128, 'g')},
      {"EURUSD.lrv", "Duka\\\\FX"},
      {std::string(31, 'E'), "Duka\\" + std::string(84, 'g')},
  };
  for (const auto& [symbol, group] : cases) {
    SCOPED_TRACE(symbol + " / " + group);
    auto r = import(fake, "ticks", false, 5, symbol, group);
    ASSERT_FALSE(r.ok());
    // The import must pass on the name check's own text. Should the check accept a pair, the
    // expected text becomes "accepted", which matches no refusal, so the case fails instead of
    // comparing nothing.
    EXPECT_EQ(r.error(), lrv::tester::custom_symbol_name_error(symbol, group).value_or("accepted"));
  }
  // These four cover the steps in turn: the exchange folder, the script's folder, the compiler and
  // the terminal's runs. They must come before the accepted import below, which creates such files
  // itself.
  EXPECT_FALSE(fs::exists(common_ / "LRV"));
  EXPECT_FALSE(fs::exists(data_ / "MQL5"));
  EXPECT_FALSE(fs::exists(fake.dir + "/compiler_args.txt"));
  EXPECT_FALSE(fs::exists(fake.dir + "/runs"));

  // The longest names the terminal takes go through: "Custom\", the group, "\" and the name in 127.
  auto longest = import(fake, "ticks", false, 5, std::string(31, 'E'), "Duka\\" + std::string(83, 'g'));
  ASSERT_TRUE(longest.ok()) << longest.error();
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 1");
}

// The terminal measures "Custom\", the group, "\" and the name against its 127 characters: the
// script run on a path the core refuses is refused by the terminal too (5303).
TEST_F(HistoryImport, TheTerminalMeasuresTheWholePath) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  auto fake = install({});
  // A normal import comes first because it leaves a compiled script and a csv file behind, both of
  // which the direct run below needs.
  ASSERT_TRUE(import(fake, "ticks").ok());
  ASSERT_TRUE(wait(0));
  fs::path lrv = common_ / "LRV";
  // Written by hand to get past the core's own check: the path is 7 + 5 + 84 + 1 + 31 = 128
  // characters. The csv is the one from the first import, and the run line is left out.
  lrv::testing::write_bytes(lrv / "lrv_import_params.txt",
                            "symbol=" + std::string(31, 'E') + "\r\ngroup=Duka\\" + std::string(84, 'g') +
                                "\r\ncsv=LRV\\lrv_import_EURUSD.lrv.csv\r\nkind=ticks\r\n");
  // Without this the first import's outcome would still be there, and the last check could read
  // the wrong run.
  fs::remove(lrv / "lrv_import_done.txt");
  fs::path config = tree_.path() / "direct.ini";
  lrv::testing::write_bytes(config,
                            utf16le("[StartUp]\r\nSymbol=EURUSD\r\nScript=LRV\\LrvImportHistory\r\n"));
  lrv::platform::ProcessRun run;
  // Starts the terminal directly with the configuration and waits for it to end, so the done file
  // can be read at once without polling.
  ASSERT_EQ(lrv::platform::run_process({fake.terminal, {"/config:" + config.string()}}, false, run), 0);
  // parameters that name no run give a done file that names none
  EXPECT_EQ(read_bytes(lrv / "lrv_import_done.txt"), "run=\r\nERROR: CustomSymbolCreate failed 5303");
}

// A broker's symbol is no custom symbol: the script says so before anything else, and once the
// terminal's list names it the core refuses the name before a terminal starts.
TEST_F(HistoryImport, ABrokerSymbolsNameIsRefused) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  auto fake = install({{"import_broker_symbols", "GBPUSD"}});
  // No symbol list exists yet, so the core has nothing to compare the name with and the import
  // starts. It is the script that finds GBPUSD to be a broker symbol.
  ASSERT_TRUE(import(fake, "ticks", false, 5, "GBPUSD").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(status->message,
            "ERROR: GBPUSD is a broker symbol, not a custom symbol; the import needs a name of its own");
  EXPECT_FALSE(fs::exists(fake.dir + "/custom/GBPUSD.ticks"));

  // A list written by hand in which GBPUSD has a path of its own and EURUSD.lrv lies under
  // "Custom\". The first must be refused and the second accepted, though both are listed.
  lrv::testing::write_bytes(common_ / "lrv_symbols.csv",
                            "server=FakeBroker-Demo\nGBPUSD;Forex\\Majors;1\r\nEURUSD.lrv;Custom\\Dukascopy\\"
                            "EURUSD.lrv;1\r\n");
  // the run's terminal closes by itself first: with its claim gone it would be the trader's
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (lrv::terminal_running(fake.terminal) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(lrv::terminal_running(fake.terminal)) << "the import's terminal never closed";
  // Clears what the first import left, so that the checks after the refusal show whether the
  // refused import itself made anything.
  fs::remove_all(common_ / "LRV");
  fs::remove(common_ / "lrv_run_claim.txt");
  fs::remove_all(fake.dir + "/runs");
  auto refused = import(fake, "ticks", false, 5, "GBPUSD");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.error(),
      "invalid symbol name \"GBPUSD\": the terminal lists it as a broker symbol; a custom symbol needs a "
      "name of its own");
  EXPECT_FALSE(fs::exists(common_ / "LRV"));
  EXPECT_FALSE(fs::exists(fake.dir + "/runs"));
  // a custom symbol of the list takes more history
  ASSERT_TRUE(import(fake, "ticks").ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 1");
}

// A stopped script has 3 s before the terminal ends it: it writes its failure at once.
TEST_F(HistoryImport, AStoppedImportIsNoSuccess) {
  // Both ticks and bars are cached, so each kind has data to send when the stop comes and cannot
  // fail for lack of it.
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1), tick_at(1, 1.2), tick_at(2, 1.3)});
  lrv::testing::put_day(cache_, "EURUSD", jul1,
                        {lrv::testing::bar_at(0, 1.1), lrv::testing::bar_at(60'000, 1.2)});
  auto fake = install({{"import_stop_after", "1"}});
  const std::pair<const char*, const char*> cases[] = {{"ticks", "ERROR: stopped after 0 ticks"},
                                                       {"m1", "ERROR: stopped after 0 ticks"}};
  for (const auto& [kind, message] : cases) {
    SCOPED_TRACE(kind);
    // Each kind gets a symbol of its own, STOP.ticks and STOP.m1, so neither run can meet history
    // from the other.
    ASSERT_TRUE(import(fake, kind, false, 5, std::string("STOP.") + kind).ok());
    auto status = wait(0);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->ok);
    EXPECT_EQ(status->message, message);
  }
}

// The existing bars start at the series' first date: a copy of every bar since 1970 answers -1
// beyond Max bars in chart, and the bars it missed were imported again.
TEST_F(HistoryImport, ExistingBarsStartAtTheSeriesFirstDate) {
  lrv::testing::put_day(
      cache_, "EURUSD", jul1,
      {lrv::testing::bar_at(0, 1.1), lrv::testing::bar_at(60'000, 1.2), lrv::testing::bar_at(120'000, 1.3)});
  // The fake series shows at most two bars and the symbol keeps no ticks, so the existing range
  // can come only from the bars.
  auto fake = install({{"import_max_bars", "2"}, {"import_no_ticks", "1"}});
  ASSERT_TRUE(import(fake, "m1").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  // Three bars of four ticks each make 12. On the second run the bars at 1 and 2 minutes are in
  // the series, so the bar at 0 goes alone and gives 4.
  EXPECT_EQ(status->message, "OK ticks 12 (bars auto from ticks)");
  // the series holds the newest two bars; only the oldest one goes again
  ASSERT_TRUE(import(fake, "m1").ok());
  status = wait(0);
  ASSERT_TRUE(status);
  // The range ends at 03:02:00, the start of the newest bar, and not 45 s later, because there are
  // no stored ticks to extend it.
  EXPECT_EQ(
      status->message,
      "OK ticks 4 (bars auto from ticks) (2 bars inside the existing history of EURUSD.lrv, from "
      "2024.07.01 03:01:00 to 2024.07.01 03:02:00, were skipped: bars go into existing history only with "
      "force)");
}

// A bar's ticks lie at +0, +15, +30 and +45 s: a bar whose ticks reach into the existing ones
// would replace them, so it is skipped.
TEST_F(HistoryImport, ABarWhoseTicksReachTheExistingOnesIsSkipped) {
  // The existing ticks run from 30 s to 90 s. The bar starts at 0, before that range, but its
  // third tick falls on 30 s, so comparing the bar's start alone would let it through.
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(30'000, 1.1), tick_at(90'000, 1.2)});
  lrv::testing::put_day(cache_, "EURUSD", jul1, {lrv::testing::bar_at(0, 1.3)});
  // With a limit of one the series shows just the newest bar, that of the second minute. The bar
  // at 0 is then skipped because of the stored ticks and not because a bar already stands there.
  auto fake = install({{"import_max_bars", "1"}});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 2");
  std::string stored = read_bytes(fake.dir + "/custom/EURUSD.lrv.ticks");
  ASSERT_TRUE(import(fake, "m1").ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message,
            "ERROR: 1 bars inside the existing history of EURUSD.lrv, from 2024.07.01 03:00:30 to 2024.07.01 "
            "03:01:30, were skipped and none added: bars go into existing history only with force");
  // The message alone would not show a replaced tick, so the stored bytes are compared as well.
  EXPECT_EQ(read_bytes(fake.dir + "/custom/EURUSD.lrv.ticks"), stored);
}

// Text outside ASCII still comes from the terminal: a broker's symbol path in the list the
// import rewrites reaches the reader intact.
TEST_F(HistoryImport, BrokerPathsOutsideAsciiArriveIntact) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  // The fake terminal gives the reference symbol a Cyrillic path, which the script writes into the
  // list and the reader must decode to the same text.
  auto fake = install({{"import_reference_path", "Индексы\\Форекс"}});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 1");
  auto list = lrv::symbols::read_symbols_export(0, std::nullopt);
  ASSERT_TRUE(list);
  // The import's list has no login line, and the reader reports that as no value.
  EXPECT_FALSE(list->login);
  ASSERT_FALSE(list->symbols.empty());
  EXPECT_EQ(list->symbols[0].name, "EURUSD");
  EXPECT_EQ(list->symbols[0].path, "Индексы\\Форекс");
}

// The existing ticks end at the symbol's newest tick, whatever CopyTicksRange would answer.
TEST_F(HistoryImport, ExistingTicksEndAtTheNewestTick) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1), tick_at(1000, 1.2)});
  // Makes the range query fail, so a script that relied on it would find no existing ticks and
  // send all four again. The result must be the same as with a working query.
  auto fake = install({{"import_ticks_range", "fail"}});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 2");
  lrv::testing::put_hour(cache_, "EURUSD", jul1,
                         {tick_at(0, 1.1), tick_at(500, 1.15), tick_at(1000, 1.2), tick_at(2000, 1.3)});
  ASSERT_TRUE(import(fake, "ticks").ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message,
            "OK ticks 1 (3 ticks inside the existing ticks of EURUSD.lrv, from 2024.07.01 03:00:00 to "
            "2024.07.01 03:00:01, were skipped: ticks go into existing ones only with force)");
  // Two ticks from the first import and the one at 2000 ms; the tick at 500 ms stays out.
  EXPECT_EQ(lrv::testing::read_fake_lines(fake.dir + "/custom/EURUSD.lrv.ticks").size(), 3u);
}

// Changing an existing symbol's digits wipes its whole history in the terminal: only with force.
TEST_F(HistoryImport, DigitsOfAnExistingSymbolChangeOnlyWithForce) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1), tick_at(1000, 1.2)});
  auto fake = install({});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 2");
  std::string stored = read_bytes(fake.dir + "/custom/EURUSD.lrv.ticks");

  // A third tick is added to the cache so that the refused import would have something new to
  // store if it went ahead.
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1), tick_at(1000, 1.2), tick_at(2000, 1.3)});
  ASSERT_TRUE(import(fake, "ticks", false, 3).ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(status->message,
            "ERROR: EURUSD.lrv has digits 5 and point 0.00001, the import asks for digits 3 and point 0.001; "
            "changing them deletes the symbol's history, so it is done only with force");
  // A refusal must come before the digits are changed, since that change alone would already empty
  // the history.
  EXPECT_EQ(read_bytes(fake.dir + "/custom/EURUSD.lrv.ticks"), stored);

  // The same digits again change nothing and add only what is new.
  ASSERT_TRUE(import(fake, "ticks", false, 5).ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message,
            "OK ticks 1 (2 ticks inside the existing ticks of EURUSD.lrv, from 2024.07.01 03:00:00 to "
            "2024.07.01 03:00:01, were skipped: ticks go into existing ones only with force)");
  EXPECT_EQ(lrv::testing::read_fake_lines(fake.dir + "/custom/EURUSD.lrv.ticks").size(), 3u);

  // With force the digits change, the whole range is imported again, and the done text says the
  // history was replaced.
  ASSERT_TRUE(import(fake, "ticks", true, 3).ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok);
  EXPECT_EQ(
      status->message,
      "OK ticks 3 (the whole history of EURUSD.lrv was replaced: changing digits 5 and point 0.00001 to "
      "digits 3 and point 0.001 deletes it)");
  auto lines = lrv::testing::read_fake_lines(fake.dir + "/custom/EURUSD.lrv.ticks");
  ASSERT_EQ(lines.size(), 3u);
  // With three digits the bid 1.1 and the ask 1.1002 both become 1.100, which shows that prices
  // are written in the new digits. The time is still shifted by 3 hours.
  EXPECT_EQ(lines[0], std::to_string((jul1 + 3 * 3600) * 1000) + ";1.100;1.100");
}

// A new symbol made from a reference of other digits (a broker's two-digit symbol for a three-digit
// import) takes the point of the digits asked, not the reference's.
TEST_F(HistoryImport, ANewSymbolTakesThePointOfItsDigitsFromAReferenceOfOtherDigits) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1), tick_at(1000, 1.2)});
  // The reference has two digits and the import asks for three. A point copied from the reference
  // would be 0.01, while three digits need 0.001.
  auto fake = install({{"import_reference_digits", "2"}});
  ASSERT_TRUE(import(fake, "ticks", false, 3).ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 2");
  EXPECT_EQ(read_bytes(fake.dir + "/custom_props/EURUSD.lrv"), "3;0.001");
}

// A batch replaces the ticks of its whole interval: one is never sent across a skipped range.
TEST_F(HistoryImport, BatchesStopAtTheSkippedRange) {
  // The first import leaves ticks at 1000 and 2000 ms. The second brings new ones on both sides,
  // at 0 and 3000 ms, with the skipped range between them.
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(1000, 1.2), tick_at(2000, 1.3)});
  auto fake = install({});
  ASSERT_TRUE(import(fake, "ticks").ok());
  ASSERT_TRUE(wait(0));
  lrv::testing::put_hour(
      cache_, "EURUSD", jul1,
      {tick_at(0, 1.1), tick_at(1000, 1.2), tick_at(1500, 1.25), tick_at(2000, 1.3), tick_at(3000, 1.4)});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message,
            "OK ticks 2 (3 ticks inside the existing ticks of EURUSD.lrv, from 2024.07.01 03:00:01 to "
            "2024.07.01 03:00:02, were skipped: ticks go into existing ones only with force)");
  // Two old and two new ticks. A single batch from 0 to 3000 ms would have replaced those at 1000
  // and 2000 ms and left two.
  EXPECT_EQ(lrv::testing::read_fake_lines(fake.dir + "/custom/EURUSD.lrv.ticks").size(), 4u);

  // Bars around the existing ones, in one custom symbol of their own.
  const std::int64_t jul2 = jul1 + 86400;
  lrv::testing::put_day(cache_, "EURUSD", jul2,
                        {lrv::testing::bar_at(60'000, 1.1), lrv::testing::bar_at(120'000, 1.2)});
  // No shift is applied here, so the times in the message are those of the cache. The range ends
  // 60 s after its start, yet the bar at 180 s is imported too: the cached day is taken as a
  // whole.
  auto bars = [&](std::int64_t from) {
    return lrv::tester::mt5_import_history(fake.terminal, data_.string(), cache_.string(), "EURUSD",
                                           "BARS.lrv", "Dukascopy", "EURUSD", 5, "m1", from, from + 60, 0,
                                           "off", false, std::nullopt, std::nullopt);
  };
  ASSERT_TRUE(bars(jul2).ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 8 (bars auto from ticks)");
  // The existing ticks run from 60 s to 165 s, the second bar's start plus 45 s. The ticks of the
  // bar at 0 end at 45 s and those of the bar at 180 s begin after the range, so both are added
  // whole.
  lrv::testing::put_day(cache_, "EURUSD", jul2,
                        {lrv::testing::bar_at(0, 1.0), lrv::testing::bar_at(60'000, 1.1),
                         lrv::testing::bar_at(120'000, 1.2), lrv::testing::bar_at(180'000, 1.3)});
  ASSERT_TRUE(bars(jul2).ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(
      status->message,
      "OK ticks 8 (bars auto from ticks) (2 bars inside the existing history of BARS.lrv, from 2024.07.02 "
      "00:01:00 to 2024.07.02 00:02:45, were skipped: bars go into existing history only with force)");
  // Eight ticks from each import: the two new bars left the ticks between them in place.
  EXPECT_EQ(lrv::testing::read_fake_lines(fake.dir + "/custom/BARS.lrv.ticks").size(), 16u);
}

// The count is what CustomTicksAdd answered, not what was sent.
TEST_F(HistoryImport, CountsWhatTheTerminalTook) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1), tick_at(1, 1.2), tick_at(2, 1.3)});
  // The terminal takes one tick fewer than it was sent: three go out, two are stored, and the
  // outcome must say 2. A short batch is still a success.
  auto fake = install({{"import_short_batch", "1"}});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "OK ticks 2");
  EXPECT_TRUE(status->ok);
  EXPECT_EQ(lrv::testing::read_fake_lines(fake.dir + "/custom/EURUSD.lrv.ticks").size(), 2u);
}

// A terminal call that fails ends the import with its error instead of leaving no outcome.
TEST_F(HistoryImport, FailedCallsEndTheImportWithTheirError) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  lrv::testing::put_day(cache_, "EURUSD", jul1, {lrv::testing::bar_at(0, 1.1)});
  // Each row makes one terminal call fail and gives the text that must reach the status.
  // ArrayResize is tried with ticks and with bars, since both kinds need memory.
  const struct {
    const char* setting;
    const char* kind;
    const char* symbol;
    const char* message;
  } cases[] = {
      {"import_memory", "ticks", "MEM.t", "ERROR: ArrayResize failed 4004"},
      {"import_memory", "m1", "MEM.b", "ERROR: ArrayResize failed 4004"},
      {"import_set", "ticks", "SET.t", "ERROR: CustomSymbolSetInteger failed 5307"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    // The symbol's name serves as the install folder too, so each case has a fake terminal with
    // only its own failing setting.
    auto fake = install({{c.setting, "fail"}}, c.symbol);
    ASSERT_TRUE(import(fake, c.kind, false, 5, c.symbol).ok());
    auto status = wait(0);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message, c.message);
    EXPECT_FALSE(status->ok);
  }
}

TEST_F(HistoryImport, FailedBatchIsReportedAsAFailure) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1), tick_at(1, 1.2), tick_at(2, 1.3)});
  auto fake = install({{"import_fail_batch", "1"}});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  // The text starts with OK although nothing was stored, so the outcome cannot be judged by its
  // first word: the reported errors make ok false. Remarks about skipped ticks, in contrast, leave
  // it true.
  EXPECT_EQ(status->message, "OK ticks 0 (errors t=1 last=5310)");
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(lrv::testing::read_fake_lines(fake.dir + "/custom/EURUSD.lrv.ticks").size(), 0u);
}

TEST_F(HistoryImport, ScriptFailuresComeThroughTheDoneFile) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  auto fake = install({{"import_create", "fail"}});
  ASSERT_TRUE(import(fake, "ticks").ok());
  auto status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "ERROR: CustomSymbolCreate failed 5304");
  EXPECT_FALSE(status->ok);
  // An empty name passes the core's check, so the script has to report it. It does so before
  // creating the symbol, as the create call is still set to fail here and its error does not
  // appear.
  ASSERT_TRUE(import(fake, "ticks", false, 5, "").ok());
  status = wait(0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message, "ERROR: missing symbol/csv");
  // The csv file is named after the symbol, so an empty name leaves nothing between "lrv_import_"
  // and ".csv".
  EXPECT_TRUE(fs::exists(common_ / "LRV" / "lrv_import_.csv"));
}

TEST_F(HistoryImport, RefusalsLeaveEverythingUntouched) {
  auto fake = install({});
  // Nothing has been cached yet, so the import stops for lack of data before it makes a folder.
  auto empty = import(fake, "ticks");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "no data in selected range");
  EXPECT_FALSE(fs::exists(common_ / "LRV"));
  EXPECT_FALSE(fs::exists(data_ / "MQL5"));

  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  // 17 is the highest number of digits taken; 18 is tried here and 17 further down, where it must
  // start.
  auto digits = import(fake, "ticks", false, 18);
  ASSERT_FALSE(digits.ok());
  EXPECT_EQ(digits.error(), "digits must be between 0 and 17");
  // A program that discovery does not find as a terminal is neither compiled beside nor started.
  auto stray =
      lrv::testing::make_fake_install((tree_.path() / "stray").string(), {{"data_dir", data_.string()}});
  for (const std::string& exe : {stray.terminal, std::string("/bin/sh"), std::string()}) {
    auto unknown =
        lrv::tester::mt5_import_history(exe, data_.string(), cache_.string(), "EURUSD", "A", "G", "R", 5,
                                        "ticks", jul1, jul1, 0, "off", false, std::nullopt, std::nullopt);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), lrv::discovery::not_a_found_terminal);
  }
  // Has to be checked before the accepted import below, which creates the exchange folder.
  EXPECT_FALSE(fs::exists(common_ / "LRV"));
  EXPECT_FALSE(fs::exists(stray.dir + "/compiler_args.txt"));
  EXPECT_FALSE(fs::exists(stray.dir + "/runs"));
  auto bounded = import(fake, "ticks", false, 17);
  ASSERT_TRUE(bounded.ok()) << bounded.error();
  // The terminal reads its settings before the test's folder goes away.
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(fake, static_cast<int>(bounded.value().pid)));

  // Each case puts one forbidden character into one field. These values are written line by line
  // into the parameters and the start configuration, where a line break would begin a new entry:
  // the login "1\n[Tester]" would open a section of its own.
  struct Case {
    std::string symbol, group, reference, duka;
    std::optional<std::string> login, server;
    const char* error;
  };
  const Case cases[] = {
      {"A\nB", "G", "R", "EURUSD", "1", "S", "symbol name may not hold CR, LF or NUL"},
      {"A", "G\r", "R", "EURUSD", "1", "S", "group may not hold CR, LF or NUL"},
      {"A", "G", std::string("R\0", 2), "EURUSD", "1", "S", "reference may not hold CR, LF or NUL"},
      {"A", "G", "R", "EURUSD", "1\n[Tester]", "S", "login may not hold CR, LF or NUL"},
      {"A", "G", "R", "EURUSD", "1", "S\n", "server may not hold CR, LF or NUL"},
  };
  for (const Case& c : cases) {
    auto r = lrv::tester::mt5_import_history(fake.terminal, data_.string(), cache_.string(), c.duka, c.symbol,
                                             c.group, c.reference, 5, "ticks", jul1, jul1, 0, "off", false,
                                             c.login, c.server);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  // The source name is part of a path in the cache, so one that climbs out with ".." must be
  // refused. Only the refusal is checked, not its wording.
  auto escape =
      lrv::tester::mt5_import_history(fake.terminal, data_.string(), cache_.string(), "../x", "A", "G", "R",
                                      5, "ticks", jul1, jul1, 0, "off", false, std::nullopt, std::nullopt);
  EXPECT_FALSE(escape.ok());
}

TEST_F(HistoryImport, NoCommonFolder) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  // SetUp made the common files folder, so the test takes it away again. The data folder lies
  // under the same MetaQuotes folder and goes with it.
  fs::remove_all(tree_.path() / "MetaQuotes");
  auto fake = install({});
  auto r = import(fake, "ticks");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "common files dir not found");
}

TEST_F(HistoryImport, CompileFailureStopsBeforeTheTerminal) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  // The fake compiler leaves the old .ex5 as it is. That stale file must not pass for a fresh
  // result, or the terminal would run an outdated script.
  auto fake = install({{"compile", "keep"}});
  fs::create_directories(data_ / "MQL5" / "Scripts" / "LRV");
  lrv::testing::write_bytes(data_ / "MQL5" / "Scripts" / "LRV" / "LrvImportHistory.ex5", "stale");
  lrv::testing::write_bytes(common_ / "LRV" / "lrv_import_done.txt", "OK old");
  auto r = import(fake, "ticks");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "MQL5 compilation failed (no .ex5 produced)");
  // The old outcome is removed and the parameters are written before the compiler runs. A failed
  // compilation therefore cannot leave "OK old" to be read as the result of this import.
  EXPECT_FALSE(fs::exists(common_ / "LRV" / "lrv_import_done.txt"));
  EXPECT_TRUE(fs::exists(common_ / "LRV" / "lrv_import_params.txt"));
  EXPECT_FALSE(fs::exists(fake.dir + "/runs"));
}

// An exchange folder that cannot be made names its cause, and nothing is left of the import.
TEST_F(HistoryImport, AnExchangeFolderThatCannotBeMadeNamesItsCause) {
  lrv::testing::put_hour(cache_, "EURUSD", jul1, {tick_at(0, 1.1)});
  auto fake = install({});
  // A plain file under the folder's name makes creating the folder fail, and the system's own
  // error text must reach the caller. That text and its number are those of a POSIX system.
  lrv::testing::write_bytes(common_ / "LRV", "a file where the folder belongs");
  auto refused = import(fake, "ticks");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Not a directory (os error 20)");
  // The claim must be gone after the failure, or the folder would still look as if a run were
  // using it.
  EXPECT_FALSE(fs::exists(common_ / "lrv_run_claim.txt"));
  EXPECT_FALSE(fs::exists(fake.dir + "/runs"));
}

}  // namespace
