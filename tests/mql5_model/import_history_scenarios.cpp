#include <algorithm>
#include <cmath>

#include "tests/mql5_model/scenario_support.h"

namespace lrv::mql5::testing {

namespace {

constexpr mql_long hour_ms = 3'600'000;
constexpr datetime t0 = 1'700'000'000;

// The symbol list an earlier symbol export left in the common folder.
const std::string old_list = "server=FakeBroker-Demo\r\nlogin=1234567\r\nEURUSD;Forex\\EURUSD;1\r\n";

// A terminal with the broker's EURUSD and, when `ticks` is not empty, the custom symbol DUKA
// holding them; the parameter file, the CSV and an old symbol list written.
void prepare(ModelRun& run, const std::string& params, const std::string& csv,
             const std::vector<MqlTick>& ticks = {}, int digits = 5) {
  run.state.add_broker_symbol("EURUSD").selected = true;
  if (!ticks.empty()) {
    ModelSymbol s;
    s.name = "DUKA";
    s.path = "Custom\\Dukascopy\\DUKA";
    s.custom = true;
    s.synchronizes = false;
    s.digits = digits;
    s.point = digits == 3 ? 0.001 : 0.00001;
    s.ticks = ticks;
    s.bars = bars_from_ticks(ticks);
    run.state.symbols.push_back(s);
  }
  run.write("LRV/lrv_import_params.txt", params);
  run.write("LRV/in.csv", csv);
  run.write("lrv_symbols.csv", old_list);
}

// The terminal saves the ticks CustomTicksAdd passes to Market Watch at a moment the reference
// leaves open: late (after the script's next pause) or at once, within the call.
struct Timing {
  const char* name;
  long long save_ms;
};
constexpr Timing timings[] = {{"Market Watch saved late", 1000}, {"Market Watch saved at once", 0}};

// A scenario's body run under both timings, each failure named by its timing.
std::function<std::string()> both_timings(std::function<std::string(long long save_ms)> body) {
  return [body] {
    std::string failures;
    for (const Timing& t : timings) {
      std::string failed = body(t.save_ms);
      if (!failed.empty()) failures += std::string(t.name) + ":\n" + failed;
    }
    return failures;
  };
}

// The core's exchange files end their lines in CR LF, the parameters' first naming the run; prices
// have the symbol's five digits.
const std::string bars_params =
    "run=1700000000123\r\nsymbol=DUKA\r\ncsv=LRV\\in.csv\r\nkind=bars\r\ndigits=5\r\nreference=EURUSD\r\n";
const std::string ticks_params =
    "run=1700000000123\r\nsymbol=DUKA\r\ncsv=LRV\\in.csv\r\nkind=ticks\r\ndigits=5\r\nreference=EURUSD\r\n";
const std::string force_line = "force=1\r\n";

std::string bar_line(datetime t, double price = 1.10236) {
  std::string p = std::to_string(price);
  return std::to_string(t) + ";" + p + ";" + p + ";" + p + ";" + p + "\r\n";
}

std::string tick_line(mql_long ms, double price = 1.10236) {
  return std::to_string(ms) + ";" + std::to_string(price) + ";" + std::to_string(price) + "\r\n";
}

// The refusal to change an existing symbol's digits or point without force.
std::string precision_refusal(const std::string& held, const std::string& asked) {
  return "ERROR: DUKA has " + held + ", the import asks for " + asked +
         "; changing them deletes the symbol's history, so it is done only with force";
}

std::string first_line(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// The done text after its first line, which names the run the parameters name ("run=" without).
std::string import_run(ModelRun& run, Checks& c) {
  std::string params = first_line(run.read("LRV/lrv_import_params.txt"));
  RunEnd end = run.run(scripts::import_history);
  c.expect(!end.ended, "the terminal ended the script: " + end.ended.value_or(""));
  c.expect(!run.exists("LRV/lrv_import_done.tmp"), "the done file is moved into place");
  c.expect(run.state.charts.empty(), "the import closes the chart it opened");
  done_placed_last(run.state, "LRV/lrv_import_done.txt", c);
  std::string done = run.read("LRV/lrv_import_done.txt");
  c.equal(first_line(done), params.starts_with("run=") ? params : "run=", "the run line");
  size_t rest = done.find("\r\n");
  return rest == std::string::npos ? std::string() : done.substr(rest + 2);
}

std::vector<MqlTick> stored(ModelRun& run) {
  ModelSymbol* s = run.state.find("DUKA");
  return s ? s->ticks : std::vector<MqlTick>{};
}

bool has_tick(ModelRun& run, mql_long ms) {
  auto ticks = stored(run);
  return std::any_of(ticks.begin(), ticks.end(), [&](const MqlTick& t) { return t.time_msc == ms; });
}

// The old history (priced 2.0) a symbol still holds in [from_ms, to_ms]: its ticks and its bars.
std::string old_history_in(ModelRun& run, mql_long from_ms, mql_long to_ms) {
  std::string left;
  ModelSymbol* s = run.state.find("DUKA");
  if (!s) return "no symbol";
  for (const MqlTick& t : s->ticks) {
    if (t.bid == 2.0 && t.time_msc >= from_ms && t.time_msc <= to_ms)
      left += " tick " + std::to_string(t.time_msc);
  }
  for (const MqlRates& b : s->bars) {
    bool old = b.open == 2.0 || b.high == 2.0 || b.low == 2.0 || b.close == 2.0;
    if (old && b.time * 1000 >= from_ms / 60'000 * 60'000 && b.time * 1000 <= to_ms) {
      left += " bar " + std::to_string(b.time);
    }
  }
  return left;
}

// DUKA with old history priced 2.0: these ticks, the bars they build, and these bars without ticks.
void old_symbol(ModelRun& run, const std::vector<mql_long>& ticks_ms,
                const std::vector<datetime>& bare_bars) {
  ModelSymbol s;
  s.name = "DUKA";
  s.path = "Custom\\Dukascopy\\DUKA";
  s.custom = true;
  s.selected = true;
  s.synchronizes = false;
  for (mql_long ms : ticks_ms) s.ticks.push_back(tick(ms, 2.0));
  s.bars = bars_from_ticks(s.ticks);
  for (datetime t : bare_bars) s.bars.push_back(bar(t, 2.0));
  std::sort(s.bars.begin(), s.bars.end(),
            [](const MqlRates& a, const MqlRates& b) { return a.time < b.time; });
  run.state.symbols.push_back(s);
}

std::vector<Scenario> list() {
  return {
      {"import_history", "ImportsBarsIntoANewSymbol",
       [] {
         ModelRun run;
         Checks c;
         prepare(run, bars_params, bar_line(t0, 1.123456) + bar_line(t0 + 60) + "x\n");
         c.equal(import_run(run, c), "OK ticks 8 (bars auto from ticks)", "done");
         c.equal(run.read("LRV/lrv_import_stage.txt"), "writing bars", "stage");
         ModelSymbol* s = run.state.find("DUKA");
         c.expect(s && s->custom && s->path == "Custom\\Dukascopy\\DUKA" && s->selected,
                  "created and selected");
         auto ticks = stored(run);
         c.equal(static_cast<long long>(ticks.size()), 8, "ticks stored");
         c.expect(ticks.size() == 8 && ticks[1].time_msc == t0 * 1000 + 15000 && ticks[0].bid == 1.12346,
                  "four ticks a bar, priced to the digits");
         c.equal(run.read("lrv_symbols.csv"),
                 "server=FakeBroker-Demo\r\nEURUSD;Forex\\EURUSD;1\r\nDUKA;Custom\\Dukascopy\\DUKA;1\r\n",
                 "list");
         return c.failures;
       }},
      {"import_history", "RefusalsBeforeAnyTick",
       [] {
         Checks c;
         {
           ModelRun run;
           c.equal(import_run(run, c), "ERROR: no params file", "no params");
         }
         {
           ModelRun run;
           prepare(run, "csv=LRV\\in.csv\r\n", "");
           c.equal(import_run(run, c), "ERROR: missing symbol/csv", "missing symbol");
         }
         {
           ModelRun run;
           prepare(run, "symbol=DUKA\r\ncsv=LRV\\none.csv\r\n", "");
           c.equal(import_run(run, c), "ERROR: cannot open csv LRV\\none.csv", "no csv");
         }
         {
           ModelRun run;
           prepare(run, bars_params, bar_line(t0));
           run.state.create_fails = true;
           c.equal(import_run(run, c), "ERROR: CustomSymbolCreate failed 5304", "create fails");
         }
         {
           ModelRun run;
           prepare(run, bars_params, bar_line(t0));
           run.state.setters_fail = true;
           c.equal(import_run(run, c), "ERROR: CustomSymbolSetInteger failed 5307", "setter fails");
         }
         {
           ModelRun run;
           prepare(run, bars_params, bar_line(t0));
           run.state.resize_fails = true;
           c.equal(import_run(run, c), "ERROR: ArrayResize failed 4004", "no memory");
         }
         return c.failures;
       }},
      // A broker symbol's name is refused before anything is touched: not even the user's Market
      // Watch gains it.
      {"import_history", "ABrokerSymbolIsRefusedUntouched",
       [] {
         ModelRun run;
         Checks c;
         prepare(run, "symbol=XAUUSD\r\ncsv=LRV\\in.csv\r\n", bar_line(t0));
         run.state.add_broker_symbol("XAUUSD");
         c.equal(import_run(run, c),
                 "ERROR: XAUUSD is a broker symbol, not a custom symbol; the import needs a name of its own",
                 "done");
         c.expect(!run.state.find("XAUUSD")->selected, "XAUUSD stays out of Market Watch");
         return c.failures;
       }},
      {"import_history", "ChangedDigitsNeedForce", both_timings([](long long save_ms) {
         Checks c;
         for (bool force : {false, true}) {
           ModelRun run;
           prepare(run, bars_params + (force ? force_line : ""), bar_line(t0 + 10 * 3600),
                   {tick(t0 * 1000), tick(t0 * 1000 + hour_ms)}, 3);
           run.state.market_watch_save_ms = save_ms;
           std::string done = import_run(run, c);
           if (force) {
             c.equal(done, "OK ticks 4 (bars auto from ticks)", "with force");
             c.equal(run.state.find("DUKA")->digits, 5, "digits with force");
           } else {
             c.equal(done, precision_refusal("digits 3 and point 0.001", "digits 5 and point 0.00001"),
                     "without force");
             c.equal(static_cast<long long>(stored(run).size()), 2, "history kept");
           }
         }
         return c.failures;
       })},
      // Batches are sent before a skipped range, so a large one (written as CustomTicksReplace over
      // its interval) never spans the existing ticks.
      {"import_history", "ABatchNeverSpansTheExistingTicks", both_timings([](long long save_ms) {
         Checks c;
         const mql_long middle = (t0 + 100 * 60) * 1000;
         for (bool bars : {true, false}) {
           ModelRun run;
           std::string csv;
           for (int k = 0; k < 80; ++k) csv += bars ? bar_line(t0 + k * 60) : tick_line(t0 * 1000 + k * 1000);
           csv += bars ? bar_line(t0 + 100 * 60) : tick_line(middle);
           for (int k = 0; k < 400; ++k) {
             csv += bars ? bar_line(t0 + 200 * 60 + k * 60) : tick_line(middle + 1000 + k * 1000);
           }
           prepare(run, bars ? bars_params : ticks_params, csv, {tick(middle, 2.0)});
           run.state.market_watch_save_ms = save_ms;
           std::string done = import_run(run, c);
           c.expect(done.starts_with("OK ticks ") || done.starts_with("ERROR: "), "done: " + done);
           c.expect(has_tick(run, middle),
                    std::string(bars ? "bars" : "ticks") + ": the existing tick is kept");
         }
         return c.failures;
       })},
      {"import_history", "AFailedBatchIsCounted", both_timings([](long long save_ms) {
         ModelRun run;
         Checks c;
         prepare(run, bars_params, bar_line(t0));
         run.state.market_watch_save_ms = save_ms;
         run.state.fail_batch = 1;
         c.equal(import_run(run, c), "OK ticks 0 (errors r=0 t=1 last=5310)", "done");
         return c.failures;
       })},
      {"import_history", "CountsWhatTheTerminalTook", both_timings([](long long save_ms) {
         ModelRun run;
         Checks c;
         prepare(run, bars_params, bar_line(t0) + bar_line(t0 + 60));
         run.state.market_watch_save_ms = save_ms;
         run.state.short_batch = 1;
         c.equal(import_run(run, c), "OK ticks 7 (bars auto from ticks)", "done");
         return c.failures;
       })},
      {"import_history", "AStopIsReportedAtOnce",
       [] {
         Checks c;
         for (const std::string& params : {bars_params, ticks_params}) {
           ModelRun run;
           std::string csv;
           for (int k = 0; k < 20; ++k)
             csv += params == bars_params ? bar_line(t0 + k * 60) : tick_line(t0 * 1000 + k);
           prepare(run, params, csv);
           run.state.stop_when = [](const Terminal&) { return true; };
           c.equal(import_run(run, c), "ERROR: stopped after 0 ticks", "done");
         }
         return c.failures;
       }},
      // A bar whose four ticks (its first 45 s) reach into the existing ticks gives none.
      {"import_history", "ABarReachingIntoTheTicksIsSkipped",
       [] {
         ModelRun run;
         Checks c;
         const mql_long start = (t0 + 3600) * 1000;
         prepare(run, bars_params, bar_line(t0 + 3600 - 90) + bar_line(t0 + 3600 - 30),
                 {tick(start), tick(start + hour_ms)});
         run.state.symbols.back().ticks.front().time_msc = start;
         std::string done = import_run(run, c);
         c.equal(
             done,
             "OK ticks 4 (bars auto from ticks) (1 bars inside the existing history of DUKA, from 2023.11.14 "
             "23:13:00 to 2023.11.15 00:13:20, were skipped: bars go into existing history only with force)",
             "done");
         c.expect(!has_tick(run, start - 30000 + 45000), "the reaching bar gives no ticks");
         return c.failures;
       }},
      {"import_history", "TicksWithForceReplaceTheirSpan", both_timings([](long long save_ms) {
         ModelRun run;
         Checks c;
         prepare(run, ticks_params + force_line,
                 tick_line(t0 * 1000 + 500, 1.234567) + tick_line(t0 * 1000 + hour_ms, 1.6),
                 {tick(t0 * 1000), tick(t0 * 1000 + 1000), tick(t0 * 1000 + 2 * hour_ms)});
         run.state.market_watch_save_ms = save_ms;
         c.equal(import_run(run, c), "OK ticks 2", "done");
         c.equal(static_cast<long long>(stored(run).size()), 4, "ticks");
         c.expect(!has_tick(run, t0 * 1000 + 1000) && has_tick(run, t0 * 1000),
                  "the span between is replaced");
         auto ticks = stored(run);
         c.expect(ticks.size() == 4 && ticks[1].bid == 1.23457 && ticks[1].ask == 1.23457,
                  "the tick is priced to the symbol's five digits");
         return c.failures;
       })},
      // Ticks at 00:00 and 01:00, a new one at 00:30 without force: it is not imported, and the
      // done text says so and names force; never a bare success.
      {"import_history", "TicksInsideTheExistingOnesAreReported",
       [] {
         Checks c;
         const mql_long midnight = 1'699'920'000'000;
         for (int added : {0, 1}) {
           ModelRun run;
           std::string csv = tick_line(midnight + hour_ms / 2);
           if (added) csv += tick_line(midnight + 2 * hour_ms);
           prepare(run, ticks_params, csv, {tick(midnight), tick(midnight + hour_ms)});
           std::string done = import_run(run, c);
           c.expect(done.starts_with(added ? "OK ticks 1 (" : "ERROR: ") &&
                        done.find("force") != std::string::npos &&
                        done.find("1 ticks inside the existing ticks of DUKA") != std::string::npos,
                    "done names the skipped ticks and force: " + done);
           c.expect(!has_tick(run, midnight + hour_ms / 2), "the 00:30 tick is not stored");
           c.equal(static_cast<long long>(stored(run).size()), 2 + added, "ticks stored");
         }
         return c.failures;
       }},
      // Ticks on 1 January and 1 December 2024, two bars of 3 June without force: they are not
      // imported, and the done text names them, their span and force; never a bare success.
      {"import_history", "BarsInsideTheExistingHistoryAreReported",
       [] {
         Checks c;
         const datetime jan1 = 1'704'067'200, jun3 = 1'717'372'800, dec1 = 1'733'011'200;
         const std::string skipped =
             "2 bars inside the existing history of DUKA, from 2024.01.01 00:00:00 to 2024.12.01 00:00:00, "
             "were skipped";
         for (int added : {0, 1}) {
           ModelRun run;
           std::string csv = bar_line(jun3) + bar_line(jun3 + 60);
           if (added) csv += bar_line(dec1 + 86'400);
           prepare(run, bars_params, csv, {tick(jan1 * 1000), tick(dec1 * 1000)});
           c.equal(
               import_run(run, c),
               added ? "OK ticks 4 (bars auto from ticks) (" + skipped +
                           ": bars go into existing history only with force)"
                     : "ERROR: " + skipped + " and none added: bars go into existing history only with force",
               "done");
           c.equal(static_cast<long long>(stored(run).size()), 2 + 4 * added, "ticks stored");
         }
         return c.failures;
       }},
      // The tick database synchronises on the first CopyTicks: the import waits for it as the
      // reference's example does, and without it refuses rather than go over existing ticks.
      {"import_history", "ExistingTicksWaitForTheTickDatabase",
       [] {
         Checks c;
         const mql_long midnight = 1'699'920'000'000;
         const std::string unsynced =
             "ERROR: the tick database of DUKA did not synchronise (error 4403), so its existing ticks are "
             "unknown and nothing was imported";
         struct Case {
           const std::string& params;
           long long sync_ms;
         };
         for (const Case& k :
              {Case{ticks_params, 60'000}, Case{ticks_params, 1LL << 50}, Case{bars_params, 1LL << 50}}) {
           ModelRun run;
           bool bars = &k.params == &bars_params;
           prepare(run, k.params, bars ? bar_line(midnight / 1000 + 1800) : tick_line(midnight + hour_ms / 2),
                   {tick(midnight), tick(midnight + hour_ms)});
           run.state.find("DUKA")->ticks_sync_ms = k.sync_ms;
           std::string done = import_run(run, c);
           if (k.sync_ms < (1LL << 50)) {
             c.expect(done.starts_with("ERROR: 1 ticks inside the existing ticks of DUKA"),
                      "synchronised: " + done);
           } else {
             c.equal(done, unsynced, bars ? "bars, never synchronised" : "ticks, never synchronised");
           }
           c.equal(static_cast<long long>(stored(run).size()), 2, "the existing ticks alone are stored");
         }
         return c.failures;
       }},
      // The count is what the symbol holds over the imported span afterwards: ticks that went
      // through Market Watch and were never stored are a shortfall, and none stored is an error.
      {"import_history", "CountsWhatTheSymbolHoldsAfterwards", both_timings([](long long save_ms) {
         Checks c;
         for (int bars : {2, 100}) {
           ModelRun run;
           std::string csv;
           for (int k = 0; k < bars; ++k) csv += bar_line(t0 + 60 * k);
           prepare(run, bars_params, csv);
           run.state.market_watch_save_ms = save_ms;
           run.state.market_watch_lost = true;
           c.equal(
               import_run(run, c),
               bars == 2
                   ? "ERROR: DUKA holds none of the 8 ticks added over their span"
                   : "OK ticks 272 (128 of the 400 ticks added are not held by DUKA) (bars auto from ticks)",
               std::to_string(bars) + " bars");
         }
         return c.failures;
       })},
      // With force the count is the tick database's first request: it waits for the database as
      // the existing range does, and one that never answers is named, not taken for a shortfall.
      {"import_history", "EveryReadOfTheTicksWaitsForTheTickDatabase", both_timings([](long long save_ms) {
         Checks c;
         const mql_long midnight = 1'699'920'000'000;
         struct Case {
           const std::string& params;
           long long sync_ms;
           std::string done;
         };
         auto unread = [](int added) {
           return "ERROR: " + std::to_string(added) +
                  " ticks were added to DUKA, but their count cannot be read back: its tick database did not "
                  "answer in time (error 4403)";
         };
         for (const Case& k :
              {Case{ticks_params, 60'000, "OK ticks 2"}, Case{ticks_params, 1LL << 50, unread(2)},
               Case{bars_params, 60'000, "OK ticks 4 (bars auto from ticks)"},
               Case{bars_params, 1LL << 50, unread(4)}}) {
           ModelRun run;
           bool bars = &k.params == &bars_params;
           std::string csv = bars
                                 ? bar_line(midnight / 1000 + 1800)
                                 : tick_line(midnight + hour_ms / 2) + tick_line(midnight + hour_ms / 2 + 10);
           prepare(run, k.params + force_line, csv,
                   {tick(midnight), tick(midnight + hour_ms / 2 + 5), tick(midnight + hour_ms)});
           run.state.market_watch_save_ms = save_ms;
           run.state.find("DUKA")->ticks_sync_ms = k.sync_ms;
           c.equal(import_run(run, c), k.done,
                   std::string(bars ? "bars" : "ticks") +
                       (k.sync_ms == 60'000 ? ", synchronised late" : ", never"));
         }
         return c.failures;
       })},
      // With force, new ticks 10 ms apart over old ones: five in one batch, which CustomTicksAdd
      // passes whole to Market Watch, or 500,100 in a batch of 500,000 and one of 100, over old
      // ticks every 250 ms. Old ticks lie on each batch's first and last new tick and 1 ms either
      // side: every batch's span and the gap between them is cleared first, so none stays inside
      // and the count is what was sent; the ticks outside stay.
      {"import_history", "ForceReplacesTheSpanOfEveryBatch", both_timings([](long long save_ms) {
         Checks c;
         const mql_long start = t0 * 1000;
         for (int sent : {5, 500'100}) {
           ModelRun run;
           std::string csv;
           csv.reserve(static_cast<size_t>(sent) * 34);
           for (int k = 0; k < sent; ++k) csv += tick_line(start + k * 10LL);
           const mql_long last = start + (sent - 1) * 10LL;
           std::vector<mql_long> ends{start, last};
           if (sent > 500'000)
             ends.insert(ends.begin() + 1, {start + 499'999 * 10LL, start + 500'000 * 10LL});
           std::vector<MqlTick> old{tick(start - 1000, 2.0)};
           for (mql_long end : ends) {
             for (mql_long ms : {end - 1, end, end + 1}) old.push_back(tick(ms, 2.0));
           }
           for (mql_long ms = start + 995; ms < last; ms += 250) old.push_back(tick(ms, 2.0));
           old.push_back(tick(last + 1000, 2.0));
           std::sort(old.begin(), old.end(),
                     [](const MqlTick& a, const MqlTick& b) { return a.time_msc < b.time_msc; });
           prepare(run, ticks_params + force_line, csv, old);
           run.state.market_watch_save_ms = save_ms;
           std::string what = std::to_string(sent) + " sent: ";
           c.equal(import_run(run, c), "OK ticks " + std::to_string(sent), what + "done");
           auto ticks = stored(run);
           long long inside = 0, outside = 0;
           for (const MqlTick& t : ticks) {
             if (t.bid != 2.0) continue;
             ++(t.time_msc >= start && t.time_msc <= last ? inside : outside);
           }
           c.equal(inside, 0, what + "old ticks left inside the span");
           c.equal(outside, 4, what + "old ticks kept outside it");
           c.equal(static_cast<long long>(ticks.size()), sent + 4, what + "ticks stored");
         }
         return c.failures;
       })},
      // Bars the symbol holds without ticks (as CustomRatesUpdate leaves them): a new bar on the
      // first or the last of them is skipped, one a minute outside is added.
      {"import_history", "BarsMeetingTheExistingBarsAtTheirEnds",
       [] {
         ModelRun run;
         Checks c;
         const datetime first = 1'699'999'980, last = first + 3600;
         prepare(run, bars_params,
                 bar_line(first - 60) + bar_line(first) + bar_line(last) + bar_line(last + 60));
         ModelSymbol s;
         s.name = "DUKA";
         s.path = "Custom\\Dukascopy\\DUKA";
         s.custom = true;
         s.synchronizes = false;
         s.bars = {bar(first), bar(last)};
         run.state.symbols.push_back(s);
         c.equal(
             import_run(run, c),
             "OK ticks 8 (bars auto from ticks) (2 bars inside the existing history of DUKA, from 2023.11.14 "
             "22:13:00 to 2023.11.14 23:13:00, were skipped: bars go into existing history only with force)",
             "done");
         c.expect(has_tick(run, (first - 60) * 1000) && has_tick(run, (last + 60) * 1000),
                  "the bars outside");
         c.expect(!has_tick(run, first * 1000) && !has_tick(run, last * 1000),
                  "no ticks on the existing bars");
         return c.failures;
       }},
      // The CSV's volume has two decimals: volume_real keeps it, volume rounds it to the nearest
      // whole number (so summed volumes are not a tick high each), and the tick carries the
      // volume flag.
      {"import_history", "TickVolumesAreKept", both_timings([](long long save_ms) {
         ModelRun run;
         Checks c;
         const char* volumes[] = {"0.75", "0.30", "1.25", "2.50"};
         const unsigned long long rounded[] = {1, 0, 1, 3};
         std::string csv;
         for (int k = 0; k < 4; ++k) csv += std::to_string(t0 * 1000 + k) + ";1.1;1.1;" + volumes[k] + "\r\n";
         prepare(run, ticks_params, csv + std::to_string(t0 * 1000 + 4) + ";1.1;1.1\r\n");
         run.state.market_watch_save_ms = save_ms;
         c.equal(import_run(run, c), "OK ticks 5", "done");
         auto ticks = stored(run);
         for (size_t k = 0; k < 4 && ticks.size() == 5; ++k) {
           c.expect(ticks[k].volume_real == std::stod(volumes[k]) && ticks[k].volume == rounded[k] &&
                        ticks[k].flags == (TICK_FLAG_BID | TICK_FLAG_ASK | TICK_FLAG_VOLUME),
                    std::string("the volume ") + volumes[k] + " is kept, rounded in volume");
         }
         c.expect(ticks.size() == 5 && ticks[4].volume_real == 0 && ticks[4].volume == 0 &&
                      ticks[4].flags == (TICK_FLAG_BID | TICK_FLAG_ASK),
                  "no volume, no flag");
         return c.failures;
       })},
      // A bar's ticks lie in [its time, its time + 45 s]: one whose last or first tick lands on an
      // end of the existing ticks gives none, one a second further gives all four. "Max bars in
      // chart" 1 keeps the existing bars' range to the newest minute, so the ticks decide.
      {"import_history", "BarsMeetingTheExistingTicksAtTheirEnds",
       [] {
         ModelRun run;
         Checks c;
         const datetime minute = 1'699'999'980, first = minute + 630, last = minute + 1230;
         prepare(run, bars_params,
                 bar_line(first - 46) + bar_line(first - 45) + bar_line(first) + bar_line(last) +
                     bar_line(last + 1),
                 {tick(first * 1000), tick(last * 1000)});
         run.state.max_bars = 1;
         std::string done = import_run(run, c);
         c.expect(done.starts_with(
                      "OK ticks 8 (bars auto from ticks) (3 bars inside the existing history of DUKA"),
                  "done: " + done);
         c.expect(has_tick(run, (first - 46) * 1000) && has_tick(run, (first - 1) * 1000),
                  "the bar before is added");
         c.expect(!has_tick(run, (first - 45) * 1000),
                  "the bar whose last tick lands on the first is skipped");
         c.expect(!has_tick(run, first * 1000 + 15'000),
                  "the bar whose first tick lands on the first is skipped");
         c.expect(!has_tick(run, last * 1000 + 15'000),
                  "the bar whose first tick lands on the last is skipped");
         c.expect(has_tick(run, (last + 1) * 1000) && has_tick(run, (last + 46) * 1000),
                  "the bar after is added");
         return c.failures;
       }},
      // Bars and ticks are two histories, each deleted by its own call. With force, bars at 00:00,
      // 00:01 and 00:03 over old ticks inside the first minute and at 00:02, and over old bars
      // without ticks at 00:01 and 00:02: no old tick or bar stays in the span, not even at 00:02,
      // which the new ticks do not reach.
      {"import_history", "ForceBarsLeaveNoOldHistory", both_timings([](long long save_ms) {
         ModelRun run;
         Checks c;
         const datetime m0 = 1'699'999'980;
         prepare(run, bars_params + force_line, bar_line(m0) + bar_line(m0 + 60) + bar_line(m0 + 180));
         run.state.market_watch_save_ms = save_ms;
         old_symbol(run, {m0 * 1000 + 5000, (m0 + 120) * 1000 + 1000}, {m0 + 60, m0 + 120});
         c.equal(import_run(run, c), "OK ticks 12 (bars auto from ticks)", "done");
         c.equal(old_history_in(run, m0 * 1000, (m0 + 180) * 1000 + 59'999), "", "old history left");
         c.equal(static_cast<long long>(run.state.find("DUKA")->bars.size()), 3, "bars");
         return c.failures;
       })},
      // With force, ticks at 00:00 and from 00:05 on over an old tick at 00:02 and old bars without
      // ticks at 00:03: the span's ticks and bars both go, so no old bar stays where no new tick is.
      {"import_history", "ForceTicksLeaveNoOldBars", both_timings([](long long save_ms) {
         ModelRun run;
         Checks c;
         const datetime m0 = 1'699'999'980;
         std::string csv = tick_line(m0 * 1000 + 500);
         for (int k = 0; k < 3; ++k) csv += tick_line((m0 + 300) * 1000 + k * 10);
         prepare(run, ticks_params + force_line, csv);
         run.state.market_watch_save_ms = save_ms;
         old_symbol(run, {(m0 + 120) * 1000}, {m0 + 180});
         c.equal(import_run(run, c), "OK ticks 4", "done");
         c.equal(old_history_in(run, m0 * 1000 + 500, (m0 + 300) * 1000 + 20), "", "old history left");
         return c.failures;
       })},
      // A symbol list that cannot be moved into place (another program holds it open) is named in the
      // done file, after the ticks, in both branches.
      {"import_history", "AListNotMovedIsNamed",
       [] {
         Checks c;
         for (bool bars : {true, false}) {
           ModelRun run;
           prepare(run, bars ? bars_params : ticks_params, bars ? bar_line(t0) : tick_line(t0 * 1000));
           run.state.held_open.insert("lrv_symbols.csv");
           c.equal(import_run(run, c),
                   std::string(bars ? "OK ticks 4 (bars auto from ticks)" : "OK ticks 1") +
                       " (errors in the symbol list: it cannot be moved into place, error 5004)",
                   bars ? "bars" : "ticks");
           c.equal(run.read("lrv_symbols.csv"), old_list, "the old list stays");
         }
         return c.failures;
       }},
      // The point goes with the digits: after an import that sets a symbol's digits its point is
      // 10^-digits, made new or existing (imported again with force), with the reference EURUSD
      // (digits 5) or none, at digits 5 or 3. Changing an existing symbol's digits deletes its whole
      // history, and the done text says these ticks replaced it.
      {"import_history", "APointFollowsItsDigits",
       [] {
         Checks c;
         const mql_long start = t0 * 1000;
         for (bool made : {true, false}) {
           for (bool reference : {true, false}) {
             for (int digits : {5, 3}) {
               ModelRun run;
               std::string params =
                   "run=1700000000123\r\nsymbol=DUKA\r\ncsv=LRV\\in.csv\r\nkind=ticks\r\ndigits=" +
                   std::to_string(digits) + "\r\n" + (reference ? "reference=EURUSD\r\n" : "") +
                   (made ? "" : force_line);
               std::vector<MqlTick> old;
               if (!made) old = {tick(start - hour_ms, 2.0), tick(start + 2 * hour_ms, 2.0)};
               prepare(run, params, tick_line(start) + tick_line(start + hour_ms), old);
               std::string what = std::string(made ? "new" : "existing") +
                                  (reference ? ", reference" : ", none") + ", digits " +
                                  std::to_string(digits) + ": ";
               std::string done = import_run(run, c);
               ModelSymbol* s = run.state.find("DUKA");
               c.equal(s ? s->digits : -1, digits, what + "digits");
               c.expect(s && std::abs(s->point - std::pow(10.0, -digits)) < 1e-12,
                        what + "point " + std::to_string(s ? s->point : 0));
               bool replaced = !made && digits != 5;
               c.equal(done,
                       replaced ? "OK ticks 2 (the whole history of DUKA was replaced: changing digits 5 and "
                                  "point 0.00001 to digits 3 and point 0.001 deletes it)"
                                : "OK ticks 2",
                       what + "done");
               c.equal(static_cast<long long>(stored(run).size()), made || replaced ? 2 : 4,
                       what + "ticks held");
             }
           }
         }
         // a symbol whose point an earlier import left beside other digits is not changed without force
         ModelRun run;
         prepare(run, "symbol=DUKA\r\ncsv=LRV\\in.csv\r\nkind=ticks\r\ndigits=3\r\nreference=EURUSD\r\n",
                 tick_line(start), {tick(start - hour_ms, 2.0)}, 3);
         run.state.find("DUKA")->point = 0.00001;
         c.equal(import_run(run, c),
                 precision_refusal("digits 3 and point 0.00001", "digits 3 and point 0.001"),
                 "a point left beside other digits");
         c.equal(static_cast<long long>(stored(run).size()), 1, "its history kept");
         return c.failures;
       }},
      // Ticks that share a millisecond across the 500,000th: 2 or 3 of them, the last of the first
      // 500,000 ticks and the first after, with 1 or 400 ticks after the 500,000th, with force or
      // without, under both timings of Market Watch. A batch ends only between two milliseconds, so
      // the count counts each once and no later batch replaces what an earlier one added there.
      {"import_history", "ABatchEndsBetweenTwoMilliseconds", both_timings([](long long save_ms) {
         Checks c;
         const mql_long start = t0 * 1000;
         for (int shared : {2, 3}) {
           for (int after : {1, 400}) {
             for (bool force : {false, true}) {
               const int sent = 500'000 + after;
               const int first_shared = 500'000 - (shared - 1);
               std::string csv;
               csv.reserve(static_cast<size_t>(sent) * 34);
               for (int k = 0; k < sent; ++k) {
                 int at = k <= first_shared ? k : k <= 500'000 ? first_shared : k - (shared - 1);
                 csv += tick_line(start + at * 10LL);
               }
               ModelRun run;
               prepare(run, ticks_params + (force ? force_line : ""), csv);
               run.state.market_watch_save_ms = save_ms;
               std::string what = std::to_string(shared) + " sharing, " + std::to_string(after) + " after" +
                                  (force ? ", force: " : ": ");
               c.equal(import_run(run, c), "OK ticks " + std::to_string(sent), what + "done");
               c.equal(static_cast<long long>(stored(run).size()), sent, what + "ticks held");
             }
           }
         }
         return c.failures;
       })},
      // A stop after a batch has been added says up to when the symbol's history is new: ticks
      // before an existing one are added before it is skipped, and the import stops there.
      {"import_history", "AStopSaysUpToWhenTheHistoryIsNew",
       [] {
         Checks c;
         const mql_long start = t0 * 1000, existing = start + hour_ms;
         for (bool bars : {false, true}) {
           ModelRun run;
           std::string csv;
           for (int k = 0; k < 3; ++k) csv += bars ? bar_line(t0 + k * 60) : tick_line(start + k * 1000);
           csv += bars ? bar_line(existing / 1000) : tick_line(existing);
           csv += bars ? bar_line(existing / 1000 + 600) : tick_line(existing + 1000);
           prepare(run, bars ? bars_params : ticks_params, csv, {tick(existing)});
           run.state.stop_when = [](const Terminal& t) { return t.ticks_add_calls > 0; };
           c.equal(
               import_run(run, c),
               bars ? "ERROR: stopped after 12 ticks: the history of DUKA is new from 2023.11.14 22:13:20 up "
                      "to 2023.11.14 22:16:05; the CSV's later lines are not imported"
                    : "ERROR: stopped after 3 ticks: the history of DUKA is new from 2023.11.14 22:13:20 up "
                      "to 2023.11.14 22:13:22; the CSV's later lines are not imported",
               bars ? "bars" : "ticks");
         }
         return c.failures;
       }},
  };
}

}  // namespace

std::vector<Scenario> import_history_scenarios() { return list(); }

}  // namespace lrv::mql5::testing
