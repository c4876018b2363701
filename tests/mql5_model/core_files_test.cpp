// The scripts read the exchange files as the core writes them, on the model that reads a text
// line up to CR LF as the reference words it, and the core reads their done files as its own run's.
#include <gtest/gtest.h>

#include <string>

#include "src/history/m1_export.h"
#include "src/symbols/symbols_export.h"
#include "src/terminal/exchange_runs.h"
#include "src/tester/import_files.h"
#include "src/tester/import_status.h"
#include "tests/mql5_model/scenario_support.h"

namespace lrv::mql5::testing {
namespace {

constexpr datetime t0 = 1'700'000'000;
constexpr std::uint64_t run_id = 1'700'000'000'123;

// The done file's result as the core reads it for its run; another run's reads nothing.
std::string own_result(const ModelRun& run, const std::string& done_name) {
  std::string done = run.read(done_name);
  EXPECT_FALSE(own_run_result(done, run_id + 1)) << done;
  EXPECT_FALSE(own_run_result(done, run_id - 1)) << done;
  return std::string(own_run_result(done, run_id).value_or("(not the run's)"));
}

std::string run_import(ModelRun& run, bool bars, const std::string& csv) {
  run.state.add_broker_symbol("EURUSD").selected = true;
  run.write("LRV/lrv_import_params.txt",
            tester::import_params_text(run_id, "DUKA", "Dukascopy", "EURUSD", "in.csv", bars, 5, false));
  run.write("LRV/in.csv", csv);
  RunEnd end = run.run(scripts::import_history);
  EXPECT_FALSE(end.ended) << end.ended.value_or("");
  return own_result(run, "LRV/lrv_import_done.txt");
}

TEST(CoreExchangeFiles, TheImportReadsTheCoresBarFile) {
  ModelRun run;
  std::string csv = tester::import_bar_line(t0, {1.08761, 1.08792, 1.08743, 1.08775, 0, 3.0f}, 5) +
                    tester::import_bar_line(t0 + 60, {1.08775, 1.08801, 1.08770, 1.08799, 0, 2.0f}, 5);
  EXPECT_EQ(run_import(run, true, csv), "OK ticks 8 (bars auto from ticks)");
  ModelSymbol* s = run.state.find("DUKA");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->ticks.size(), 8u);
  EXPECT_EQ(s->ticks[1].bid, 1.08792);
  EXPECT_EQ(s->ticks[7].time_msc, (t0 + 60) * 1000 + 45'000);
}

TEST(CoreExchangeFiles, TheImportReadsTheCoresTickFile) {
  ModelRun run;
  std::string csv = tester::import_tick_line(t0 * 1000 + 5, {1.08761, 1.08763, 0, 1.5f, 1.0f}, 5) +
                    tester::import_tick_line(t0 * 1000 + 900, {1.08765, 1.08767, 0, 0.5f, 1.0f}, 5);
  EXPECT_EQ(run_import(run, false, csv), "OK ticks 2");
  ModelSymbol* s = run.state.find("DUKA");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->ticks.size(), 2u);
  EXPECT_EQ(s->ticks[0].ask, 1.08763);
  // the two-decimal volume is kept whole in volume_real, and a tick with a volume carries its flag
  EXPECT_EQ(s->ticks[1].volume_real, 0.5);
  EXPECT_EQ(s->ticks[1].volume, 1u);
  EXPECT_EQ(s->ticks[1].flags, TICK_FLAG_BID | TICK_FLAG_ASK | TICK_FLAG_VOLUME);
}

// A force import whose digits change replaced the symbol's whole history: the done text says so,
// and the core still reads it as a success; a stop that says up to when the history is new stays a
// failure.
TEST(CoreExchangeFiles, TheCoreReadsAReplacedHistoryAsDoneAndAStopAsFailed) {
  {
    ModelRun run;
    ModelSymbol s;
    s.name = "DUKA";
    s.custom = true;
    s.digits = 3;
    s.point = 0.001;
    s.ticks = {tick(t0 * 1000 - 5000)};
    run.state.symbols.push_back(s);
    run.state.add_broker_symbol("EURUSD").selected = true;
    run.write("LRV/lrv_import_params.txt",
              tester::import_params_text(run_id, "DUKA", "Dukascopy", "EURUSD", "in.csv", false, 5, true));
    run.write("LRV/in.csv", tester::import_tick_line(t0 * 1000, {1.08761, 1.08763, 0, 0, 0}, 5));
    RunEnd end = run.run(scripts::import_history);
    EXPECT_FALSE(end.ended) << end.ended.value_or("");
    auto status = tester::import_status_of(own_result(run, "LRV/lrv_import_done.txt"));
    EXPECT_EQ(
        status.message,
        "OK ticks 1 (the whole history of DUKA was replaced: changing digits 3 and point 0.001 to digits 5 "
        "and point 0.00001 deletes it)");
    EXPECT_TRUE(status.ok);
  }
  {
    ModelRun run;
    run.state.stop_when = [](const Terminal& t) { return t.ticks_add_calls > 0; };
    std::string csv;
    for (int k = 0; k < 3; ++k) csv += tester::import_bar_line(t0 + 60 * k, {1.1, 1.1, 1.1, 1.1, 0, 1.0f}, 5);
    ModelSymbol s;
    s.name = "DUKA";
    s.custom = true;
    s.selected = true;
    s.ticks = {tick((t0 + 120) * 1000)};
    run.state.symbols.push_back(s);
    auto status = tester::import_status_of(run_import(run, true, csv));
    EXPECT_TRUE(
        status.message.starts_with("ERROR: stopped after 8 ticks: the history of DUKA is new from "
                                   "2023.11.14 22:13:20 up to 2023.11.14 22:15:05"))
        << status.message;
    EXPECT_FALSE(status.ok);
  }
}

TEST(CoreExchangeFiles, TheExportNamesTheCoresRunInItsDoneFile) {
  ModelRun run;
  run.state.add_broker_symbol("EURUSD", {bar(t0), bar(t0 + 60)});
  run.write("LRV/lrv_m1_req.txt", history::m1_export_request({"EURUSD"}, t0, t0 + 86'400, run_id));
  RunEnd end = run.run(scripts::export_history);
  EXPECT_FALSE(end.ended) << end.ended.value_or("");
  EXPECT_EQ(own_result(run, "LRV/lrv_m1_done.txt"), "ok;2");
  EXPECT_TRUE(history::m1_export_result(own_result(run, "LRV/lrv_m1_done.txt")).ok);
}

TEST(CoreExchangeFiles, TheSymbolExportNamesTheCoresRunOnceItsListIsInPlace) {
  ModelRun run;
  run.state.add_broker_symbol("EURUSD").selected = true;
  run.write(symbols::symbols_request_name, std::to_string(run_id));
  RunEnd end = run.run(scripts::export_symbols);
  EXPECT_FALSE(end.ended) << end.ended.value_or("");
  EXPECT_EQ(own_result(run, symbols::symbols_done_name), "");
  EXPECT_TRUE(run.exists("lrv_symbols.csv"));
}

}  // namespace
}  // namespace lrv::mql5::testing
