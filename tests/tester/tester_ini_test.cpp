#include "tester/tester_ini.h"

#include <gtest/gtest.h>

namespace lrv::tester {
namespace {

TesterRun sample() {
  TesterRun run;
  run.expert = "Trend\\MyExpert";
  run.symbol = "EURUSD";
  run.period = "H1";
  run.model = 1;
  run.deposit = 10000;
  run.leverage = 500;
  run.execution_mode = 0;
  run.from_date = "2025.01.01";
  run.to_date = "2025.06.30";
  run.login = " 12345 ";
  run.server = " Broker-Demo ";
  run.params = {
      {"Entry", "x", "group"}, {"Lots", "0.1", ""}, {"", "empty name", "param"}, {"Mode", " a ", "Group"}};
  return run;
}

TEST(TesterIniText, WritesEverySectionInOrder) {
  EXPECT_EQ(tester_ini_text(sample()),
            "[Tester]\r\n"
            "Expert=Trend\\MyExpert\r\n"
            "Symbol=EURUSD\r\n"
            "Period=H1\r\n"
            "Model=1\r\n"
            "ExecutionMode=0\r\n"
            "Optimization=0\r\n"
            "ForwardMode=0\r\n"
            "Visual=0\r\n"
            "FromDate=2025.01.01\r\n"
            "ToDate=2025.06.30\r\n"
            "Deposit=10000\r\n"
            "Currency=USD\r\n"
            "Leverage=1:500\r\n"
            "ProfitInPips=0\r\n"
            "Report=lrv_report\r\n"
            "ReplaceReport=1\r\n"
            "ShutdownTerminal=1\r\n"
            "[TesterInputs]\r\n"
            "Lots=0.1\r\n"
            "=empty name\r\n"
            "Mode= a \r\n"
            "[Common]\r\n"
            "Login=12345\r\n"
            "Server=Broker-Demo\r\n");
}

TEST(TesterIniText, LeavesOutEmptySections) {
  struct Case {
    std::vector<EaParamIn> params;
    const char* login;
    const char* server;
    const char* tail;  // what follows "ShutdownTerminal=1\r\n"
  };
  const Case cases[] = {
      {{{"Only", "heading", "group"}}, "   ", " Broker-Demo ", ""},
      {{}, "7", "  ", "[Common]\r\nLogin=7\r\n"},
  };
  for (const Case& c : cases) {
    TesterRun run = sample();
    run.params = c.params;
    run.login = c.login;
    run.server = c.server;
    std::string text = tester_ini_text(run);
    EXPECT_TRUE(text.ends_with(std::string("ShutdownTerminal=1\r\n").append(c.tail))) << text;
    EXPECT_EQ(text.find("[TesterInputs]"), std::string::npos);
  }
}

TEST(TesterIniText, HoldsNumbersToTheirRanges) {
  struct Case {
    std::int32_t execution;
    std::uint32_t leverage;
    std::uint32_t deposit;
    std::string lines;
  };
  const Case cases[] = {
      {-5, 0, 0, "ExecutionMode=-1|Deposit=0|Leverage=1:100"},
      {-1, 1, 1, "ExecutionMode=-1|Deposit=1|Leverage=1:1"},
      {600000, 100, 4294967295u, "ExecutionMode=600000|Deposit=4294967295|Leverage=1:100"},
      {700000, 30, 5, "ExecutionMode=600000|Deposit=5|Leverage=1:30"},
      {2147483647, 30, 5, "ExecutionMode=600000|Deposit=5|Leverage=1:30"},
      {-2147483647 - 1, 30, 5, "ExecutionMode=-1|Deposit=5|Leverage=1:30"},
  };
  for (const auto& c : cases) {
    TesterRun run = sample();
    run.execution_mode = c.execution;
    run.leverage = c.leverage;
    run.deposit = c.deposit;
    std::string text = tester_ini_text(run);
    std::string got;
    for (const char* key : {"ExecutionMode=", "Deposit=", "Leverage="}) {
      auto at = text.find(std::string("\r\n") + key);
      auto end = text.find("\r\n", at + 2);
      if (!got.empty()) got += "|";
      got += text.substr(at + 2, end - at - 2);
    }
    EXPECT_EQ(got, c.lines);
  }
}

TEST(TesterRunError, RefusesTextsThatBreakLinesAndExpertsOutsideTheFolder) {
  EXPECT_FALSE(tester_run_error(sample()).has_value());
  struct Case {
    void (*change)(TesterRun&);
    std::string error;
  };
  const Case cases[] = {
      {[](TesterRun& r) { r.symbol = "EURUSD\r\nShutdownTerminal=0"; }, "symbol may not hold CR, LF or NUL"},
      {[](TesterRun& r) { r.login = "1\n"; }, "login may not hold CR, LF or NUL"},
      {[](TesterRun& r) { r.server = std::string("a\0b", 3); }, "server may not hold CR, LF or NUL"},
      {[](TesterRun& r) { r.to_date = "x\r"; }, "toDate may not hold CR, LF or NUL"},
      {[](TesterRun& r) { r.expert = "..\\..\\Scripts\\Evil"; },
       "expert must be a path inside the experts folder"},
      {[](TesterRun& r) { r.expert = "C:\\Evil"; }, "expert must be a path inside the experts folder"},
      {[](TesterRun& r) { r.expert = "\\Evil"; }, "expert must be a path inside the experts folder"},
      {[](TesterRun& r) { r.expert = ""; }, "expert must be a path inside the experts folder"},
      {[](TesterRun& r) {
         r.params = {{"[Common]", "1", ""}};
       },
       "Parameter \"[Common]\": a name may not hold \"=\" or begin with \"[\" or \";\""},
      {[](TesterRun& r) {
         r.params = {{"A", "B", ""}, {"C", "1\nLogin=2", ""}};
       },
       "Parameter 2: a name or value may not hold CR, LF or NUL"},
      {[](TesterRun& r) {
         r.params = {{"Comment", "a||b", "string"}};
       },
       "Parameter \"Comment\": a value may not hold \"||\", which separates the fields of a .set line"},
  };
  for (const auto& c : cases) {
    TesterRun run = sample();
    c.change(run);
    EXPECT_EQ(tester_run_error(run), c.error);
  }
}

}  // namespace
}  // namespace lrv::tester
