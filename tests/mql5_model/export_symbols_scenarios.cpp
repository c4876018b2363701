#include "tests/mql5_model/scenario_support.h"

namespace lrv::mql5::testing {

namespace {

void two_symbols(Terminal& t) {
  t.add_broker_symbol("EURUSD").selected = true;
  t.add_broker_symbol("XAUUSD").path = "Metals\\XAUUSD";
}

const std::string listed = "EURUSD;Forex\\EURUSD;1\r\nXAUUSD;Metals\\XAUUSD;0\r\n";

// Runs the export and checks its list and exit code.
void export_run(ModelRun& run, Checks& c, const std::string& list, int exit_code) {
  RunEnd end = run.run(scripts::export_symbols);
  c.expect(!end.ended, "the terminal ended the script: " + end.ended.value_or(""));
  c.equal(run.read("lrv_symbols.csv"), list, "list");
  c.expect(!run.exists("lrv_symbols.tmp"), "the list is moved into place");
  c.equal(run.state.exit_code.value_or(-1), exit_code, "exit code");
}

std::vector<Scenario> list() {
  return {
      {"export_symbols", "ListsEverySymbolOnceLoggedIn",
       [] {
         ModelRun run;
         Checks c;
         two_symbols(run.state);
         export_run(run, c, "server=FakeBroker-Demo\r\nlogin=1234567\r\n" + listed, 0);
         return c.failures;
       }},
      {"export_symbols", "WaitsForALateLogInAndAList",
       [] {
         ModelRun run;
         Checks c;
         two_symbols(run.state);
         run.state.login_ms = 20000;
         run.state.symbols_ready_ms = 40000;
         export_run(run, c, "server=FakeBroker-Demo\r\nlogin=1234567\r\n" + listed, 0);
         return c.failures;
       }},
      {"export_symbols", "SaysWhenNoLogInCame",
       [] {
         ModelRun run;
         Checks c;
         two_symbols(run.state);
         run.state.login_ms = -1;
         export_run(run, c, "server=FakeBroker-Demo\r\nerror=no login\r\n" + listed, 0);
         return c.failures;
       }},
      // A terminal the user closes stops the script: that is reported as a stop, in either wait.
      {"export_symbols", "AStopIsReportedAsAStop",
       [] {
         Checks c;
         {
           ModelRun run;
           two_symbols(run.state);
           run.state.login_ms = -1;
           run.state.stop_when = [](const Terminal& t) { return t.now_ms >= 5000; };
           RunEnd end = run.run(scripts::export_symbols);
           c.expect(!end.ended, "login wait: the script ends in time");
           c.equal(run.read("lrv_symbols.csv"), "server=FakeBroker-Demo\r\nerror=stopped\r\n", "login wait");
         }
         ModelRun run;
         two_symbols(run.state);
         run.state.symbols_ready_ms = 1LL << 50;
         run.state.stop_when = [](const Terminal& t) { return t.now_ms >= 5000; };
         RunEnd end = run.run(scripts::export_symbols);
         c.expect(!end.ended, "list wait: the script ends in time");
         c.equal(run.read("lrv_symbols.csv"), "server=FakeBroker-Demo\r\nlogin=1234567\r\nerror=stopped\r\n",
                 "list wait");
         return c.failures;
       }},
  };
}

}  // namespace

std::vector<Scenario> export_symbols_scenarios() { return list(); }

}  // namespace lrv::mql5::testing
