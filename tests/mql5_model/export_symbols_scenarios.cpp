#include "tests/mql5_model/scenario_support.h"

namespace lrv::mql5::testing {

namespace {

const std::string listed = "EURUSD;Forex\\EURUSD;1\r\nXAUUSD;Metals\\XAUUSD;0\r\n";
constexpr long long never = 1LL << 50;

struct ListCase {
  const char* name;
  long long login_ms;  // the log-in comes then (never when negative)
  long long list_ms;   // the symbol list is loaded then
  long long stop_ms;   // the terminal stops the script then
  const char* head;    // the list's lines before the symbols
  bool symbols;        // whether the symbols follow
  int exit_code;
};

// A terminal the user closes stops the script: that is reported as a stop, in either wait.
const ListCase cases[] = {
    {"ListsEverySymbolOnceLoggedIn", 0, 0, never, "server=FakeBroker-Demo\r\nlogin=1234567\r\n", true, 0},
    {"WaitsForALateLogInAndAList", 20000, 40000, never, "server=FakeBroker-Demo\r\nlogin=1234567\r\n", true,
     0},
    {"SaysWhenNoLogInCame", -1, 0, never, "server=FakeBroker-Demo\r\nerror=no login\r\n", true, 0},
    {"AListThatNeverLoadsEndsTheWait", 0, never, never, "server=FakeBroker-Demo\r\nlogin=1234567\r\n", false,
     0},
    {"AStopInTheLogInWaitIsAStop", -1, 0, 5000, "server=FakeBroker-Demo\r\nerror=stopped\r\n", false, 1},
    {"AStopInTheListWaitIsAStop", 0, never, 5000,
     "server=FakeBroker-Demo\r\nlogin=1234567\r\nerror=stopped\r\n", false, 1},
};

std::string run_case(const ListCase& lc) {
  ModelRun run;
  Checks c;
  run.state.add_broker_symbol("EURUSD").selected = true;
  run.state.add_broker_symbol("XAUUSD").path = "Metals\\XAUUSD";
  run.state.login_ms = lc.login_ms;
  run.state.symbols_ready_ms = lc.list_ms;
  long long stop_ms = lc.stop_ms;
  run.state.stop_when = [stop_ms](const Terminal& t) { return t.now_ms >= stop_ms; };
  run.write("lrv_symbols_req.txt", "1700000000123");
  RunEnd end = run.run(scripts::export_symbols);
  c.expect(!end.ended, "the terminal ended the script: " + end.ended.value_or(""));
  c.equal(run.read("lrv_symbols.csv"), std::string(lc.head) + (lc.symbols ? listed : ""), "list");
  c.expect(!run.exists("lrv_symbols.tmp"), "the list is moved into place");
  c.equal(run.read("lrv_symbols_done.txt"), "run=1700000000123\r\n", "the done file names the run");
  c.expect(!run.exists("lrv_symbols_done.tmp"), "the done file is moved into place");
  done_placed_last(run.state, "lrv_symbols_done.txt", c);
  c.equal(run.state.exit_code.value_or(-1), lc.exit_code, "exit code");
  return c.failures;
}

// Without the request file the list still comes; its done file names no run.
std::string run_without_request() {
  ModelRun run;
  Checks c;
  run.state.add_broker_symbol("EURUSD").selected = true;
  run.run(scripts::export_symbols);
  c.equal(run.read("lrv_symbols.csv"),
          "server=FakeBroker-Demo\r\nlogin=1234567\r\nEURUSD;Forex\\EURUSD;1\r\n", "list");
  c.equal(run.read("lrv_symbols_done.txt"), "run=\r\n", "done file");
  done_placed_last(run.state, "lrv_symbols_done.txt", c);
  return c.failures;
}

// A list that cannot be moved into place (another program holds it open), also on a stop: the done
// file names the run and the failure, and no list is taken for the run's.
std::string run_list_held(bool stopped) {
  ModelRun run;
  Checks c;
  run.state.add_broker_symbol("EURUSD").selected = true;
  run.state.held_open.insert("lrv_symbols.csv");
  if (stopped) run.state.stop_when = [](const Terminal&) { return true; };
  run.write("lrv_symbols_req.txt", "1700000000123");
  RunEnd end = run.run(scripts::export_symbols);
  c.expect(!end.ended, "the terminal ended the script: " + end.ended.value_or(""));
  c.expect(!run.exists("lrv_symbols.csv"), "no list");
  c.equal(run.read("lrv_symbols_done.txt"),
          "run=1700000000123\r\nerror=the symbol list cannot be moved into place (error 5004)\r\n",
          "the done file names the run and the failure");
  done_placed_last(run.state, "lrv_symbols_done.txt", c);
  c.equal(run.state.exit_code.value_or(-1), 1, "exit code");
  return c.failures;
}

}  // namespace

std::vector<Scenario> export_symbols_scenarios() {
  std::vector<Scenario> list;
  for (const ListCase& lc : cases)
    list.push_back({"export_symbols", lc.name, [&lc] { return run_case(lc); }});
  list.push_back({"export_symbols", "ADoneFileWithoutARequestNamesNoRun", run_without_request});
  list.push_back({"export_symbols", "AListNotMovedIsAFailure", [] { return run_list_held(false); }});
  list.push_back({"export_symbols", "AStoppedListNotMovedIsAFailure", [] { return run_list_held(true); }});
  return list;
}

}  // namespace lrv::mql5::testing
