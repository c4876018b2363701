/*
 * Scenarios for the script that exports M1 bars, run against a model of the terminal. A scenario
 * fills a ModelRun with symbols, bars and faults, writes a request file, runs the script, and then
 * compares the done file, the csv and the exit code. Most go through export_run, so the model has
 * to be set up before that call. The first line of a csv claims a time range; many scenarios check
 * that this claim covers what was really written when a copy fails, a file is held or the history
 * is short.
 */
#include "tests/mql5_model/scenario_support.h"

namespace lrv::mql5::testing {

namespace {

// This start is 2023.11.14 22:13:20 UTC; the messages below print it without the seconds.
constexpr datetime from = 1'700'000'000, day = 86'400;
// The run the request names, which the done file names first.
const std::string run_line = "run=1700000000123\r\n";

// The fields are symbols, start, end and run, divided by semicolons. The run has to be the number
// in run_line, or no done file would match.
std::string request(const std::string& symbols, datetime start, datetime end) {
  return symbols + ";" + std::to_string(start) + ";" + std::to_string(end) + ";1700000000123";
}

// Seven bars 30 days apart from `from` on.
std::vector<MqlRates> monthly_bars() {
  // The last bar is at from + 180 days, 2024.05.12 22:13. A request of 200 days therefore covers
  // all seven and ends after the newest.
  std::vector<MqlRates> bars;
  for (int k = 0; k <= 6; ++k) bars.push_back(bar(from + k * 30 * day));
  return bars;
}

// The line ends in CR LF, so cutting at the CR leaves the claim alone.
std::string meta_line(const ModelRun& run, const std::string& symbol) {
  std::string csv = run.read("LRV/lrv_m1_" + symbol + ".csv");
  return csv.substr(0, csv.find('\r'));
}

// Runs the export of `symbols` over [start, end] and checks its result line and exit code.
void export_run(ModelRun& run, Checks& c, const std::string& symbols, datetime start, datetime end,
                const std::string& done, int exit_code) {
  run.write("LRV/lrv_m1_req.txt", request(symbols, start, end));
  RunEnd end_of = run.run(scripts::export_history);
  // A script the terminal ended has not finished by itself, so this is reported first, with the
  // reason.
  c.expect(!end_of.ended, "the terminal ended the script: " + end_of.ended.value_or(""));
  c.equal(run.read("LRV/lrv_m1_done.txt"), run_line + done, "done file");
  // With -1 as the fallback, a script that sets no exit code matches neither 0 nor 1.
  c.equal(run.state.exit_code.value_or(-1), exit_code, "exit code");
  c.expect(!run.exists("LRV/lrv_m1_done.tmp"), "the done file is moved into place");
  done_placed_last(run.state, "LRV/lrv_m1_done.txt", c);
}

// The common start of the messages about bars out of reach. Each scenario adds the date the
// terminal holds bars from and the reason.
const std::string unreachable =
    "M1 bars of EURUSD from 2023.11.14 22:13 cannot be copied: the terminal holds them from ";

// A file whose rewritten meta line cannot be moved into place (another program holds it open):
// the done file, last, names that failure, also after a chunk that cannot be copied; the files
// before it keep their claims.
std::string run_claim_held(bool chunk_fails) {
  ModelRun run;
  Checks c;
  run.state.add_broker_symbol("EURUSD", {bar(from), bar(from + 60)});
  run.state.add_broker_symbol("GBPUSD", monthly_bars());
  // Only the second symbol is held, so the first shows that a finished file keeps its claim when a
  // later one fails.
  run.state.held_open.insert("LRV/lrv_m1_GBPUSD.csv");
  if (chunk_fails)
    run.state.copy_fails = [](const std::string& symbol, datetime start, datetime) {
      // The first chunk starts at from and passes; the chunks after it fail.
      return symbol == "GBPUSD" && start > from + 90 * day;
    };
  const std::string held =
      "cannot rewrite the meta line of the csv for GBPUSD: its new copy cannot be moved into place (error "
      "5004)";
  // With both faults the copy error comes first and the held file is added after it, so neither
  // hides the other.
  const std::string done =
      chunk_fails
          ? "err;cannot copy M1 bars of GBPUSD from 2024.02.12 22:13 to 2024.05.12 22:13 (error 4401); " +
                held
          : "err;" + held;
  export_run(run, c, "EURUSD,GBPUSD", from, from + 200 * day, done, 1);
  // A moved claim ends at the last bar written, from + 60, not at the requested end.
  c.equal(meta_line(run, "EURUSD"), "meta;EURUSD;1700000000;1700000060", "the first file's claim");
  // The first line is written with the whole requested range, up to from + 200 days = 1717280000,
  // and narrowed at the end. As the narrowed copy cannot be moved into place, the wide range
  // stays.
  c.equal(meta_line(run, "GBPUSD"), "meta;GBPUSD;1700000000;1717280000",
          "the held file keeps its first line");
  return c.failures;
}

std::vector<Scenario> list() {
  return {
      {"export_history", "ExportsBarsAndClaimsWhatItWrote",
       [] {
         ModelRun run;
         Checks c;
         run.state.add_broker_symbol("EURUSD",
                                     {MqlRates{from, 1.10012, 1.20034, 1.00056, 1.15078, 1, 0, 0},
                                      MqlRates{from + 60, 1.15078, 1.30091, 1.10013, 1.25047, 1, 0, 0}});
         run.state.add_broker_symbol("GBPUSD", {bar(from)});
         // The number after ok counts the bars of all symbols together: two and one.
         export_run(run, c, "EURUSD,GBPUSD", from, from + day, "ok;3", 0);
         c.equal(run.read("LRV/lrv_m1_EURUSD.csv"),
                 "meta;EURUSD;1700000000;1700000060\r\n"
                 "1700000000;1.10012000;1.20034000;1.00056000;1.15078000\r\n"
                 "1700000060;1.15078000;1.30091000;1.10013000;1.25047000\r\n",
                 "csv");
         c.expect(run.state.charts.empty(), "every chart is closed");
         return c.failures;
       }},
      {"export_history", "RefusesAMissingOrBadRequest",
       [] {
         Checks c;
         {
           ModelRun run;
           run.run(scripts::export_history);
           // Without a readable request the run is not known, so its line stays empty but is still
           // there as the first line.
           c.equal(run.read("LRV/lrv_m1_done.txt"), "run=\r\nerr;no request file", "no request");
           c.equal(run.state.exit_code.value_or(-1), 1, "exit code");
           done_placed_last(run.state, "LRV/lrv_m1_done.txt", c);
         }
         ModelRun two;
         // Two fields instead of four: the request is refused as a whole, and its run is not known
         // either.
         two.write("LRV/lrv_m1_req.txt", "EURUSD;1");
         two.run(scripts::export_history);
         c.equal(two.read("LRV/lrv_m1_done.txt"), "run=\r\nerr;bad request", "two parts");
         done_placed_last(two.state, "LRV/lrv_m1_done.txt", c);
         return c.failures;
       }},
      {"export_history", "NamesAMissingSymbolAndAnEmptyOne",
       [] {
         Checks c;
         ModelRun run;
         run.state.add_broker_symbol("EURUSD", {bar(from)});
         export_run(run, c, "EURUSD,NOPE", from, from + day, "err;symbol not found: NOPE", 1);
         ModelRun empty;
         // The only bar lies ten days before the range, so the symbol exists but has nothing to
         // export.
         empty.state.add_broker_symbol("EMPTY", {bar(from - 10 * day)});
         export_run(empty, c, "EMPTY", from, from + day, "err;no bars copied for EMPTY", 1);
         // No bar narrowed the claim, so it still spans the whole request although the export
         // reports an error.
         c.equal(empty.read("LRV/lrv_m1_EMPTY.csv"), "meta;EMPTY;1700000000;1700086400\r\n", "meta only");
         return c.failures;
       }},
      {"export_history", "BarsBeyondMaxBarsEndTheExport",
       [] {
         Checks c;
         // The limit keeps the newest bars: with 2 the oldest one held is from + 150 days,
         // 2024.04.12, and with 5 it is from + 60 days, 2024.01.13.
         for (int max_bars : {2, 5}) {
           ModelRun run;
           run.state.add_broker_symbol("EURUSD", monthly_bars());
           run.state.max_bars = max_bars;
           std::string held = max_bars == 2 ? "2024.04.12 22:13" : "2024.01.13 22:13";
           export_run(run, c, "EURUSD", from, from + 200 * day,
                      "err;" + unreachable + held +
                          ", the server from 2023.11.14 22:13; raise Max bars in chart " +
                          "(TERMINAL_MAXBARS " + std::to_string(max_bars) + ")",
                      1);
           c.expect(!run.exists("LRV/lrv_m1_EURUSD.csv"), "no file is written");
           // the series is synchronised and holds Max bars: nothing more will come
           c.expect(run.state.now_ms < 5000,
                    "the wait ends at once: " + std::to_string(run.state.now_ms) + " ms");
         }
         return c.failures;
       }},
      {"export_history", "AChunkThatCannotBeCopiedEndsTheExport",
       [] {
         ModelRun run;
         Checks c;
         run.state.add_broker_symbol("EURUSD", monthly_bars());
         // Fails just the chunk that starts right after from + 90 days. A later chunk could be
         // copied, but the export has to end at the first failure so that the file has no hole.
         run.state.copy_fails = [](const std::string&, datetime start, datetime) {
           return start > from + 90 * day && start < from + 91 * day;
         };
         export_run(
             run, c, "EURUSD", from, from + 200 * day,
             "err;cannot copy M1 bars of EURUSD from 2024.02.12 22:13 to 2024.05.12 22:13 (error 4401)", 1);
         // 1707776000 is from + 90 days, the bar at the very end of the first chunk, so that end
         // belongs to the chunk.
         c.equal(meta_line(run, "EURUSD"), "meta;EURUSD;1700000000;1707776000",
                 "meta claims the bars before");
         return c.failures;
       }},
      {"export_history", "AChunkAfterTheNewestBarEndsItComplete",
       [] {
         ModelRun run;
         Checks c;
         // The range reaches 100 days past the newest bar, so the last chunk has nothing to copy.
         // That is the end of the history, not a failed copy.
         run.state.add_broker_symbol("EURUSD", {bar(from - day), bar(from + 60), bar(from + 100 * day)});
         export_run(run, c, "EURUSD", from, from + 200 * day, "ok;2", 0);
         // The claim runs from the first to the last bar written, from + 60 to from + 100 days. It
         // does not reach back to the requested start, as the symbol has a bar before it.
         c.equal(meta_line(run, "EURUSD"), "meta;EURUSD;1700000060;1708640000", "meta");
         return c.failures;
       }},
      {"export_history", "AShortAnswerIsCopiedAgain",
       [] {
         ModelRun run;
         Checks c;
         // The bar a minute before the start is outside the range, so ok;6 counts only the six
         // that follow. A shorter answer taken as final would give a smaller number.
         std::vector<MqlRates> bars{bar(from - 60)};
         for (int k = 0; k < 6; ++k) bars.push_back(bar(from + 60 * k));
         run.state.add_broker_symbol("EURUSD", bars).answer_ms = 400;
         export_run(run, c, "EURUSD", from, from + day, "ok;6", 0);
         c.equal(meta_line(run, "EURUSD"), "meta;EURUSD;1700000000;1700000300", "meta");
         return c.failures;
       }},
      {"export_history", "ChunksMeetWithoutAGap",
       [] {
         ModelRun run;
         Checks c;
         // Chunks are 90 days, 7'776'000 seconds, long. The start lies 10 seconds before a whole
         // minute, so the bars at start + 10 and boundary + 10 open on whole minutes.
         const datetime start = from + 30, boundary = start + 7'776'000;
         run.state.add_broker_symbol(
             "EURUSD", {bar(start - 50), bar(start + 10), bar(boundary + 10), bar(boundary + 70)});
         export_run(run, c, "EURUSD", start, start + 100 * day, "ok;3", 0);
         // If the second chunk began a full minute after the boundary, the bar 10 seconds after it
         // would fall between the two.
         c.expect(
             run.read("LRV/lrv_m1_EURUSD.csv").find(std::to_string(boundary + 10) + ";") != std::string::npos,
             "the bar just after the chunk boundary is written");
         return c.failures;
       }},
      {"export_history", "AWeekendStartDoesNotRunTheWaitOut",
       [] {
         ModelRun run;
         Checks c;
         const datetime saturday = 1'700'265'600, monday = saturday + 2 * day;
         ModelSymbol& s = run.state.add_broker_symbol("EURUSD", {bar(monday)});
         // The series never reports itself synchronised, so the wait has to end on other signs.
         // The first bar comes two days after the start, and a wait for one at the start itself
         // would run out.
         s.synchronizes = false;
         export_run(run, c, "EURUSD", saturday, saturday + 10 * day, "ok;1", 0);
         c.expect(run.state.now_ms < 5000,
                  "the wait ends at once: " + std::to_string(run.state.now_ms) + " ms");
         return c.failures;
       }},
      {"export_history", "AStoppedExportReportsNoSuccess",
       [] {
         ModelRun run;
         Checks c;
         run.state.add_broker_symbol("EURUSD", monthly_bars());
         // Stops the script once the second copy has been made, with part of the bars already
         // fetched.
         run.state.stop_when = [](const Terminal& t) { return t.copy_rates_calls > 1; };
         run.write("LRV/lrv_m1_req.txt", request("EURUSD", from, from + 200 * day));
         run.run(scripts::export_history);
         c.equal(run.read("LRV/lrv_m1_done.txt"), run_line + "err;stopped", "done file");
         // A failed chunk keeps the bars before it under a narrower claim; a stop leaves no csv at
         // all.
         c.expect(!run.exists("LRV/lrv_m1_EURUSD.csv"), "the short file is deleted");
         done_placed_last(run.state, "LRV/lrv_m1_done.txt", c);
         return c.failures;
       }},
      // A terminal still logging in knows the series but not yet the server's first date: the
      // wait goes on until it is known, so bars beyond Max bars are still found.
      {"export_history", "WaitsForTheServersFirstDate",
       [] {
         Checks c;
         for (long long known_ms : {3000LL, 60000LL}) {
           ModelRun run;
           run.state.add_broker_symbol("EURUSD", monthly_bars());
           run.state.max_bars = 2;
           run.state.server_dates_ms = known_ms;
           export_run(run, c, "EURUSD", from, from + 200 * day,
                      "err;" + unreachable +
                          "2024.04.12 22:13, the server from 2023.11.14 22:13; raise Max bars in chart "
                          "(TERMINAL_MAXBARS 2)",
                      1);
         }
         // never known: no success either
         ModelRun never;
         never.state.add_broker_symbol("EURUSD", monthly_bars());
         never.state.max_bars = 2;
         // Far longer than a run can wait, so the date stays unknown and the message says so
         // without blaming Max bars.
         never.state.server_dates_ms = 1LL << 50;
         export_run(never, c, "EURUSD", from, from + 200 * day,
                    "err;" + unreachable + "2024.04.12 22:13, and the server's first date is not known", 1);
         return c.failures;
       }},
      // A broker whose history starts after the start: the wait ends at once and the file claims
      // the range from its start, as the broker has nothing before.
      {"export_history", "ABrokerHistoryThatStartsLaterEndsTheWait",
       [] {
         Checks c;
         // One symbol and four share the same 10 second limit, so a wait that ran out for each
         // symbol would show in the sum.
         for (int symbols : {1, 4}) {
           ModelRun run;
           std::string names;
           for (int k = 0; k < symbols; ++k) {
             std::string name = "LATE" + std::to_string(k);
             run.state.add_broker_symbol(name, {bar(from + 120 * day), bar(from + 150 * day)});
             names += (k ? "," : "") + name;
           }
           export_run(run, c, names, from, from + 200 * day, "ok;" + std::to_string(2 * symbols), 0);
           c.expect(run.state.now_ms < 10000,
                    "the waits end at once: " + std::to_string(run.state.now_ms) + " ms");
           // The end, 1712960000, is the last bar at from + 150 days. The start is the requested
           // one, not the first bar at from + 120 days.
           c.equal(meta_line(run, "LATE0"), "meta;LATE0;1700000000;1712960000", "meta claims from the start");
         }
         return c.failures;
       }},
      // A series that loads after 20 s: the wait runs until it holds the bars, an empty answer
      // is no sign of them.
      {"export_history", "WaitsForASeriesThatLoadsLate",
       [] {
         Checks c;
         // before the load the first date is that of the history on disk, which proves nothing
         for (datetime on_disk : {datetime(0), from - 10 * day}) {
           ModelRun run;
           ModelSymbol& s = run.state.add_broker_symbol("EURUSD", monthly_bars());
           // The bars arrive after 20 seconds of model time, and ok;7 needs all of them, so giving
           // up earlier fails the scenario.
           s.load_ms = 20'000;
           s.local_first = on_disk;
           export_run(run, c, "EURUSD", from, from + 200 * day, "ok;7", 0);
         }
         return c.failures;
       }},
      // Files an earlier run left, longer than the new ones, are replaced whole.
      {"export_history", "ReplacesTheFilesAnEarlierRunLeft",
       [] {
         ModelRun run;
         Checks c;
         // Two lines of 4096 characters are far longer than the new content, so text left from the
         // old files would show in the comparison. The temporary names are filled as well, since
         // an earlier run may have stopped before moving them.
         const std::string old(4096, 'x');
         for (const char* name :
              {"LRV/lrv_m1_EURUSD.csv", "LRV/lrv_m1_EURUSD.csv.tmp", "LRV/lrv_m1_done.tmp"})
           run.write(name, old + "\r\n" + old + "\r\n");
         run.state.add_broker_symbol("EURUSD", {bar(from)});
         export_run(run, c, "EURUSD", from, from + day, "ok;1", 0);
         c.equal(run.read("LRV/lrv_m1_EURUSD.csv"),
                 "meta;EURUSD;1700000000;1700000000\r\n1700000000;1.08765000;1.08765000;1.08765000;1."
                 "08765000\r\n",
                 "csv");
         return c.failures;
       }},
      // Bars the server has that the terminal has not loaded yet are no Max bars limit.
      {"export_history", "AHistoryStillLoadingIsNotMaxBars",
       [] {
         ModelRun run;
         Checks c;
         ModelSymbol& s = run.state.add_broker_symbol("EURUSD", monthly_bars());
         // The load does not end within the run, and loading_bars leaves the terminal with two
         // bars until then. That is the same held date as with Max bars 2, so only the reason at
         // the end of the message tells the cases apart.
         s.load_ms = 1LL << 50;
         s.loading_bars = 2;
         export_run(
             run, c, "EURUSD", from, from + 200 * day,
             "err;" + unreachable +
                 "2024.04.12 22:13, the server from 2023.11.14 22:13; the terminal is still loading them",
             1);
         return c.failures;
       }},
      {"export_history", "AClaimNotMovedIsAFailure", [] { return run_claim_held(false); }},
      {"export_history", "AClaimNotMovedAfterAFailedChunkIsNamed", [] { return run_claim_held(true); }},
  };
}

}  // namespace

std::vector<Scenario> export_history_scenarios() { return list(); }

}  // namespace lrv::mql5::testing
