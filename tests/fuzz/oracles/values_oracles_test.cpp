// The oracles that read a reader's values again refuse the answers of a reader that takes the
// wrong field, cuts a value, drops a sign or reads the wrong code page.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "lib/text_codec.h"
#include "oracle_cases.h"
#include "sql_values_oracle.h"
#include "values_oracle.h"

using lrv::fuzzing::expect_verdicts;

namespace {

const std::string record =
    R"({"terminal_exe":"/t/terminal64.exe","data_dir":"/d","pid":4242,"ticks":99,"owner_pid":17,)"
    R"("owner_ticks":5,"started_at_ms":1700000000000,"config_path":"/c.ini","report":"r",)"
    R"("log_sizes":{"a.log":1024}})";

lrv::StartedRun run_of_record() {
  lrv::StartedRun run;
  run.terminal_exe = "/t/terminal64.exe";
  run.data_dir = "/d";
  run.pid = 4242;
  run.ticks = 99;
  run.owner_pid = 17;
  run.owner_ticks = 5;
  run.started_at_ms = 1700000000000;
  run.config_path = "/c.ini";
  run.report = "r";
  run.log_sizes = {{"a.log", 1024}};
  return run;
}

template <class Edit>
lrv::StartedRun edited(Edit edit) {
  lrv::StartedRun run = run_of_record();
  edit(run);
  return run;
}

std::string with_field(const std::string& key, const std::string& value) {
  std::string text = record;
  const auto at = text.find("\"" + key + "\":") + key.size() + 3;
  return text.replace(at, text.find_first_of(",}", at) - at, value);
}

}  // namespace

TEST(ValueOracles, AStartedRunHoldsItsRecordsValues) {
  using lrv::fuzzing::started_run_values_breach;
  const std::string digits61(61, '9');
  expect_verdicts({
      {"run: as recorded", started_run_values_breach(record, run_of_record(), std::string("/d")), ""},
      {"run: none of another folder", started_run_values_breach(record, std::nullopt, std::string("/e")), ""},
      {"run: none of a damaged record",
       started_run_values_breach(with_field("pid", digits61), std::nullopt, {}), ""},
      {"run: the pids swapped",
       started_run_values_breach(record, edited([](auto& r) { std::swap(r.pid, r.owner_pid); }), {}),
       "each its own"},
      {"run: the ticks swapped",
       started_run_values_breach(record, edited([](auto& r) { std::swap(r.ticks, r.owner_ticks); }), {}),
       "start ticks"},
      {"run: the report cut", started_run_values_breach(record, edited([](auto& r) { r.report = ""; }), {}),
       "texts are the record's"},
      {"run: a log size lost",
       started_run_values_breach(record, edited([](auto& r) { r.log_sizes.clear(); }), {}), "log sizes"},
      {"run: of a start time of 61 digits",
       started_run_values_breach(with_field("started_at_ms", digits61), run_of_record(), {}),
       "out of its range"},
      {"run: of a pid past 32 bits",
       started_run_values_breach(with_field("pid", "4294971538"), run_of_record(), {}), "out of its range"},
      {"run: of a negative size",
       started_run_values_breach(with_field("log_sizes", R"({"a.log":-1})"), run_of_record(), {}),
       "out of its range"},
      {"run: none of a whole record asked for",
       started_run_values_breach(record, std::nullopt, std::string("/d")), "gives its run"},
  });
}

TEST(ValueOracles, TheM1ExportsStatusHoldsItsCount) {
  using lrv::fuzzing::m1_done_values_breach;
  expect_verdicts({
      {"m1: ok", m1_done_values_breach("ok;43200", {true, "", 43200}), ""},
      {"m1: ok after a mark and blanks", m1_done_values_breach("\xEF\xBB\xBF ok;+12\r\n", {true, "", 12}),
       ""},
      {"m1: a count past 2^63-1", m1_done_values_breach("ok;9223372036854775808", {true, "", 0}), ""},
      {"m1: a negative count", m1_done_values_breach("ok;-5", {true, "", 0}), ""},
      {"m1: a failure", m1_done_values_breach("error;no history", {false, "no history", 0}), ""},
      {"m1: the count without its first digit", m1_done_values_breach("ok;43200", {true, "", 3200}),
       "bar count"},
      {"m1: the count of a negative", m1_done_values_breach("ok;-5", {true, "", 5}), "bar count"},
      {"m1: ok as a failure", m1_done_values_breach("ok;1", {false, "1", 0}), "done export"},
      {"m1: a failure's message cut", m1_done_values_breach("error;no history", {false, "no histor", 0}),
       "message"},
  });
}

TEST(ValueOracles, ASymbolListHoldsItsLines) {
  using lrv::fuzzing::symbol_list_values_breach;
  using lrv::symbols::SymbolList;
  const std::string bytes =
      "server=Broker-Demo\nlogin=123\nEURUSD;Forex\\EURUSD;1\r\nGBPUSD;Forex\\GBPUSD; 0\n";
  const SymbolList right{
      "Broker-Demo", "123", {{"EURUSD", "Forex\\EURUSD", true}, {"GBPUSD", "Forex\\GBPUSD", false}}, 0, {}};
  SymbolList inverted = right;
  inverted.symbols[1].watch = true;
  SymbolList swapped = right;
  std::swap(swapped.symbols[0].name, swapped.symbols[0].path);
  SymbolList cut = right;
  cut.server = "Broker-Dem";
  SymbolList short_of_one = right;
  short_of_one.symbols.pop_back();
  expect_verdicts({
      {"symbols: as listed", symbol_list_values_breach(bytes, right), ""},
      {"symbols: the Market Watch mark inverted", symbol_list_values_breach(bytes, inverted), "Market Watch"},
      {"symbols: a name and path swapped", symbol_list_values_breach(bytes, swapped), "its path between"},
      {"symbols: the server cut", symbol_list_values_breach(bytes, cut), "the server"},
      {"symbols: a line left out", symbol_list_values_breach(bytes, short_of_one), "a symbol per line"},
  });
}

TEST(ValueOracles, AccountsAreTheJournalsOwn) {
  using lrv::fuzzing::accounts_values_breach;
  const std::string journal = lrv::encode_utf16le(
      "\xEF\xBB\xBFNK\t0\t10:15:00.002\tNetwork\t'12345': authorized on Broker-Demo through Access Point "
      "EU\r\n"
      "DG\t0\t10:16:00.000\tNetwork\t'678': authorized on  Other Server \r\n");
  expect_verdicts({
      {"accounts: both",
       accounts_values_breach(journal, {{"12345", "Broker-Demo", 1}, {"678", "Other Server", 1}}), ""},
      {"accounts: a server cut by one",
       accounts_values_breach(journal, {{"12345", "Broker-Dem", 1}, {"678", "Other Server", 1}}), "whole"},
      {"accounts: a login cut",
       accounts_values_breach(journal, {{"2345", "Broker-Demo", 1}, {"678", "Other Server", 1}}), "whole"},
      {"accounts: one left out", accounts_values_breach(journal, {{"678", "Other Server", 1}}), "whole"},
  });
}

TEST(ValueOracles, AnExpertsDefaultsAreWhole) {
  using lrv::fuzzing::expert_defaults_values_breach;
  const std::string source =
      "input int Period = 14;\nsinput double Lots=0.1; // size\ninput string Comment = \"a \\\"b\\\"\" ;\n";
  expect_verdicts({
      {"expert: as written",
       expert_defaults_values_breach(
           source,
           {{"Period", "14", "param"}, {"Lots", "0.1", "param"}, {"Comment", "a \\\"b\\\"", "param"}}),
       ""},
      {"expert: a string default cut by one",
       expert_defaults_values_breach(source, {{"Comment", "a \\\"b\\", "param"}}), "the value whole"},
      {"expert: a string default without its first character",
       expert_defaults_values_breach(source, {{"Comment", " \\\"b\\\"", "param"}}), "the value whole"},
      {"expert: a number cut", expert_defaults_values_breach(source, {{"Lots", "0.", "param"}}),
       "the value whole"},
      {"expert: out of order",
       expert_defaults_values_breach(source, {{"Lots", "0.1", "param"}, {"Period", "14", "param"}}),
       "later line"},
  });
}

// Each line of an input with a default gives it, and no other line gives one.
TEST(ValueOracles, EveryInputLineWithADefaultGivesIt) {
  using lrv::fuzzing::expert_defaults_values_breach;
  const std::string source =
      "input int Period = 14;\r\n"
      "input double Lots = -0.5;\n"
      "  sinput const string Comment=\"a \\\"b\\\";c\" ;\n"
      "input group \"Risk\"\n"
      "input ENUM_TIMEFRAMES Tf = PERIOD_H1;\n"
      "input int Depth;\n"
      "// input int Gone = 2;\n"
      "input int group = 3;\n"
      "input string Broken = \"a\"b\";\n"
      "input double Ratio = 1/2;\n"
      "input const int = 5;\n";
  const std::vector<lrv::EaParamIn> all = {{"Period", "14", "param"},
                                           {"Lots", "-0.5", "param"},
                                           {"Comment", "a \\\"b\\\";c", "param"},
                                           {"int", "5", "param"}};
  expect_verdicts({
      {"expert: every default", expert_defaults_values_breach(source, all), ""},
      {"expert: a negative default left out", expert_defaults_values_breach(source, {all[0], all[2], all[3]}),
       "gives its default"},
      {"expert: the last left out", expert_defaults_values_breach(source, {all[0], all[1], all[2]}),
       "gives its default"},
      {"expert: a default of a line without one",
       expert_defaults_values_breach("input int A = 1;\n// input int C = 3;\n",
                                     {{"A", "1", "param"}, {"C", "3", "param"}}),
       "no other line"},
  });
}

TEST(ValueOracles, ABoundValueReadsBackAsTheRuleBindsIt) {
  using lrv::fuzzing::BoundValue;
  using lrv::fuzzing::sql_bound_breach;
  using json = nlohmann::json;
  expect_verdicts({
      {"sql: a negative integer",
       sql_bound_breach(json(-5), BoundValue{SQLITE_INTEGER, -5, -5, "-5", R"({"?1":-5})"}), ""},
      {"sql: a text", sql_bound_breach(json("a"), BoundValue{SQLITE_TEXT, 0, 0, "a", R"({"?1":"a"})"}), ""},
      {"sql: an integer past 2^63-1",
       sql_bound_breach(json(18446744073709551615ull),
                        BoundValue{SQLITE_FLOAT, 0, 18446744073709551615.0, "", ""}),
       ""},
      {"sql: a boolean", sql_bound_breach(json(true), BoundValue{SQLITE_INTEGER, 1, 1, "1", R"({"?1":1})"}),
       ""},
      {"sql: null", sql_bound_breach(json(nullptr), BoundValue{SQLITE_NULL, 0, 0, "", R"({"?1":null})"}), ""},
      {"sql: a negative integer bound without its sign",
       sql_bound_breach(json(-5), BoundValue{SQLITE_INTEGER, 5, 5, "5", R"({"?1":5})"}), "binds as itself"},
      {"sql: a negative integer written without its sign",
       sql_bound_breach(json(-5), BoundValue{SQLITE_INTEGER, -5, -5, "-5", R"({"?1":5})"}), "sign and all"},
      {"sql: a fraction as an integer",
       sql_bound_breach(json(-0.5), BoundValue{SQLITE_INTEGER, 0, 0, "0", R"({"?1":0})"}), "fraction"},
      {"sql: an array as null", sql_bound_breach(json::array({1}), BoundValue{SQLITE_NULL, 0, 0, "", ""}),
       "JSON text"},
  });
}

// Every column read again: a rounded or nudged real, a backslash written as "/", a byte off and a
// text in place of a blob are refused.
TEST(ValueOracles, AWrittenRowHoldsEachValueAsSQLiteHoldsIt) {
  using lrv::fuzzing::HeldValue;
  using lrv::fuzzing::sql_row_breach;
  const double profit = 1234.5678901234;
  const std::vector<HeldValue> held = {
      {SQLITE_INTEGER, -7, 0, ""},
      {SQLITE_FLOAT, 0, profit, ""},
      {SQLITE_TEXT, 0, 0, "C:\\Terminal\\MQL5 \"x\"\n\xC3"},
      {SQLITE_BLOB, 0, 0, std::string("\x00\xff\x10", 3)},
      {SQLITE_NULL, 0, 0, ""},
      {SQLITE_FLOAT, 0, -0.0, ""},
  };
  const std::string integer = R"({"a":-7,)";
  const std::string text = R"("c":"C:\\Terminal\\MQL5 \"x\"\n\ufffd",)";
  const std::string rest = R"("d":[0,255,16],"e":null,"f":-0.0})";
  const std::string real = R"("b":1234.5678901234,)";
  expect_verdicts({
      {"sql row: as held", sql_row_breach(held, integer + real + text + rest), ""},
      {"sql row: duplicate names",
       sql_row_breach({{SQLITE_INTEGER, 1, 0, ""}, {SQLITE_INTEGER, 2, 0, ""}}, R"({"x":1,"x":2})"), ""},
      {"sql row: a real one ulp off",
       sql_row_breach(held, integer + R"("b":1234.5678901234002,)" + text + rest), "same double"},
      {"sql row: a real cut to six digits", sql_row_breach(held, integer + R"("b":1234.57,)" + text + rest),
       "same double"},
      {"sql row: a whole real written as an integer",
       sql_row_breach({{SQLITE_FLOAT, 0, 3.0, ""}}, R"({"b":3})"), "same double"},
      {"sql row: a negative zero without its sign",
       sql_row_breach(held, integer + real + text + R"("d":[0,255,16],"e":null,"f":0.0})"), "same double"},
      {"sql row: a backslash written as /",
       sql_row_breach(held, integer + real + R"("c":"C:/Terminal\\MQL5 \"x\"\n\ufffd",)" + rest),
       "its bytes"},
      {"sql row: a quote's escape lost",
       sql_row_breach(held, integer + real + R"("c":"C:\\Terminal\\MQL5 x\"\n\ufffd",)" + rest), "its bytes"},
      {"sql row: a blob byte off",
       sql_row_breach(held, integer + real + text + R"("d":[0,254,16],"e":null,"f":-0.0})"), "its bytes"},
      {"sql row: a blob as text",
       sql_row_breach(held, integer + real + text + R"("d":"AP8Q","e":null,"f":-0.0})"), "its bytes"},
      {"sql row: null as 0",
       sql_row_breach(held, integer + real + text + R"("d":[0,255,16],"e":0,"f":-0.0})"), "null"},
      {"sql row: a column left out", sql_row_breach(held, integer + real + text + R"("d":[0,255,16]})"),
       "one value a column"},
  });
}

TEST(ValueOracles, ASingleByteReportReadsInItsCodePage) {
  using lrv::fuzzing::report_text_values_breach;
  const std::string declared = "<meta charset=\"windows-1251\"><td>\xCF\xF0\xE8\xE1\xFB\xEB\xFC</td>";
  const std::string guessed = "<td>\xDD\xEA\xF1\xEF\xE5\xF0\xF2:</td><td>\xD2\xF0\xE5\xED\xE4</td>";
  const std::string latin = "<meta charset=windows-1252><td>Caf\xE9 cr\xE8me</td>";
  expect_verdicts({
      {"report: windows-1251 declared",
       report_text_values_breach(declared, std::string("<meta charset=\"windows-1251\"><td>Прибыль</td>")),
       ""},
      {"report: windows-1251 by its words",
       report_text_values_breach(guessed, std::string("<td>Эксперт:</td><td>Тренд</td>")), ""},
      {"report: windows-1252 declared",
       report_text_values_breach(latin, std::string("<meta charset=windows-1252><td>Café crème</td>")), ""},
      {"report: windows-1251 declared read as windows-1252",
       report_text_values_breach(
           declared,
           std::string("<meta charset=\"windows-1251\"><td>\u00CF\u00F0\u00E8\u00E1\u00FB\u00EB\u00FC</td>")),
       "windows-1251 report"},
      {"report: windows-1251 words read as windows-1252",
       report_text_values_breach(guessed, std::string("<td>\u00DD\u00EA\u00F1\u00EF\u00E5\u00F0\u00F2:</"
                                                      "td><td>\u00D2\u00F0\u00E5\u00ED\u00E4</td>")),
       "windows-1251 report"},
      {"report: windows-1252 read as windows-1251",
       report_text_values_breach(latin, std::string("<meta charset=windows-1252><td>Cafщ crиme</td>")),
       "windows-1252 report"},
      {"report: a letter lost",
       report_text_values_breach(guessed, std::string("<td>Эксперт:</td><td>Трен</td>")),
       "windows-1251 report"},
  });
}
