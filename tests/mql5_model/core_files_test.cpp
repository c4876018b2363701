// The scripts read the exchange files as the core writes them, on the model that reads a text
// line up to CR LF as the reference words it, and the core reads their done files as its own run's.
#include <gtest/gtest.h>

#include <string>

#include "src/history/m1_export.h"
#include "src/symbols/symbols_export.h"
#include "src/terminal/exchange_runs.h"
#include "src/tester/import_files.h"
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
