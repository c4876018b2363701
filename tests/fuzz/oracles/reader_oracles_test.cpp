// The oracles of the text, binary and file readers refuse each wrong answer their reader could give.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "binary_oracle.h"
#include "files_oracle.h"
#include "import_status_oracle.h"
#include "oracle_cases.h"
#include "text_readers_oracle.h"

using lrv::fuzzing::expect_verdicts;

namespace {

// A lead byte followed by no continuation.
const std::string bad_utf8 = "caf\xc3(";

template <class T>
lrv::duka::Outcome<T> value(T v) {
  return lrv::duka::Outcome<T>::of(std::move(v));
}
template <class T>
lrv::duka::Outcome<T> failed(std::string text) {
  return lrv::duka::Outcome<T>::fail(std::move(text));
}

using Bytes = std::vector<unsigned char>;
using Ticks = std::vector<lrv::duka::Tick>;
using Bars = std::vector<lrv::duka::M1Bar>;

// 32-bit words big-endian, as the feed's records hold them.
Bytes big_endian(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(w >> shift));
  return out;
}

Bytes tick_record(uint32_t ms, int32_t ask, int32_t bid, float ask_volume, float bid_volume) {
  return big_endian({ms, static_cast<uint32_t>(ask), static_cast<uint32_t>(bid),
                     std::bit_cast<uint32_t>(ask_volume), std::bit_cast<uint32_t>(bid_volume)});
}

Bytes candle_record(int32_t seconds, int32_t open, int32_t close, int32_t low, int32_t high, float volume) {
  return big_endian({static_cast<uint32_t>(seconds), static_cast<uint32_t>(open),
                     static_cast<uint32_t>(close), static_cast<uint32_t>(low), static_cast<uint32_t>(high),
                     std::bit_cast<uint32_t>(volume)});
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(TextReaderOracles, RefuseEachWrongAnswer) {
  using namespace lrv::fuzzing;
  using lrv::tester::EaParam;
  using lrv::tester::ImportStatus;
  const std::string set_line = "StopLoss=250||100||10||500||Y";
  expect_verdicts({
      {"done: ok", import_done_breach(ImportStatus{true, true, "OK 3 symbols"}), ""},
      {"done: ok without OK", import_done_breach(ImportStatus{true, true, "3 symbols"}), "\"OK\" first"},
      {"done: ok with a failed batch", import_done_breach(ImportStatus{true, true, "OK 3 (errors 1)"}),
       "failed batch"},
      {"done: untrimmed", import_done_breach(ImportStatus{true, false, " failed\n"}), "trimmed"},
      {"done: not UTF-8", import_done_breach(ImportStatus{true, false, bad_utf8}), "trimmed UTF-8"},
      {"stage: a stage", import_stage_breach(std::string("copying ticks")), ""},
      {"stage: none", import_stage_breach(std::nullopt), ""},
      {"stage: empty", import_stage_breach(std::string()), "not empty"},
      {"stage: untrimmed", import_stage_breach(std::string("ticks\r")), "trimmed"},
      {"report: text", report_text_breach(std::string("<html>")), ""},
      {"report: untrimmed", report_text_breach(std::string("\xef\xbb\xbf<html>\n")), "trimmed UTF-8"},
      {"report: not UTF-8", report_text_breach(bad_utf8), "trimmed UTF-8"},
      {"run: named", run_result_breach("run=7\r\nok;1", 7, "ok;1", "ok;1", std::nullopt), ""},
      {"run: none named", run_result_breach("ok;1", std::nullopt, "ok;1", std::nullopt, std::nullopt), ""},
      {"run: no result at all",
       run_result_breach("ok;1", std::nullopt, std::nullopt, std::nullopt, std::nullopt), "some run"},
      {"run: the run line kept",
       run_result_breach("run=7\r\nok;1", 7, "run=7\r\nok;1", "run=7\r\nok;1", std::nullopt),
       "after its run line"},
      {"run: a name without a run line", run_result_breach("ok;1", 7, "ok;1", "ok;1", std::nullopt),
       "only in"},
      {"run: its own run refused", run_result_breach("run=7\r\nok;1", 7, "ok;1", std::nullopt, std::nullopt),
       "the run it names"},
      {"run: another run's result", run_result_breach("run=7\r\nok;1", 7, "ok;1", "ok;1", "ok;1"),
       "another run"},
      {"m1 done: ok", m1_done_breach({true, "ok", 1440}), ""},
      {"m1 done: not UTF-8", m1_done_breach({false, bad_utf8, 0}), "UTF-8"},
      {"m1 done: bars below zero", m1_done_breach({true, "ok", -1}), "not negative"},
      {"set: rows",
       set_text_breach("Lots=0.1\r\n; << Risk >>\r\n",
                       {{"Lots", "0.1", "param", "double"}, {"Risk", "", "group", "string"}}),
       ""},
      {"set: other kind", set_text_breach("Lots=0.1", {{"Lots", "0.1", "input", "double"}}),
       "parameter or a group"},
      {"set: not UTF-8", set_text_breach("Lots=x", {{"Lots", bad_utf8, "param", "string"}}), "UTF-8"},
      {"set: nameless", set_text_breach("=1", {{"", "1", "param", "int"}}), "has a name"},
      {"set: whole-number fields", set_text_breach(set_line, {{"StopLoss", "250", "param", "int"}}), ""},
      {"set: a field read one byte short after \"||\"",
       set_text_breach(set_line, {{"StopLoss", "250", "param", "double"}}), "later line"},
      {"set: a value past its \"||\"",
       set_text_breach(set_line, {{"StopLoss", "250||100", "param", "string"}}), "later line"},
      {"set: a name no line has", set_text_breach(set_line, {{"TakeProfit", "250", "param", "int"}}),
       "later line"},
      {"set: rows out of line order",
       set_text_breach("A=1\nB=2\n", {{"B", "2", "param", "int"}, {"A", "1", "param", "int"}}), "later line"},
      {"set: a group from no comment line", set_text_breach("A=1", {{"A", "", "group", "string"}}),
       "later line"},
      {"expert: defaults", expert_defaults_breach("input int Period=14;", {{"Period", "14", "param"}}), ""},
      {"expert: a name not in the source",
       expert_defaults_breach("input int Period=14;", {{"Depth", "14", "param"}}), "in the source"},
      {"expert: more inputs than the source says",
       expert_defaults_breach("input int Period=14;", {{"Period", "14", "param"}, {"int", "", "param"}}),
       "no more inputs"},
      {"expert: a value longer than the source",
       expert_defaults_breach("input int A=1;", {{"A", std::string(40, '1'), "param"}}), "no longer"},
      {"symbols: a list",
       symbol_list_breach("server=S\nEURUSD;Forex\\EURUSD;1\n",
                          {"S", {}, {{"EURUSD", "Forex\\EURUSD", true}}, 0, {}}),
       ""},
      {"symbols: more than lines",
       symbol_list_breach("EURUSD;a;1", {{}, {}, {{"EURUSD", "a", true}, {"GBPUSD", "b", false}}, 0, {}}),
       "than lines"},
      {"symbols: a name not UTF-8", symbol_list_breach("x;y;1", {{}, {}, {{bad_utf8, "y", true}}, 0, {}}),
       "UTF-8"},
      {"symbols: a server not UTF-8", symbol_list_breach("x", {bad_utf8, {}, {}, 0, {}}), "server"},
      {"symbols: a login not UTF-8", symbol_list_breach("x", {{}, bad_utf8, {}, 0, {}}), "login"},
  });
}

TEST(BinaryReaderOracles, RefuseEachWrongAnswer) {
  using namespace lrv::fuzzing;
  const lrv::duka::Tick tick{1.1, 1.2, 0, 1, 1};
  const lrv::duka::M1Bar bar{1, 2, 0.5, 1.5, 0, 10};
  const Bytes tick_file = lrv::duka::encode_tick_file({tick});
  const Bytes bar_file = lrv::duka::encode_m1_day_file({bar});
  const Bytes doubted = lrv::duka::encode_doubted_file();
  // Two ticks of the feed at point 1e5, and what they read as.
  const Bytes ticks_body =
      join({tick_record(0, 110020, 110000, 1.5f, 2.5f), tick_record(500, 110030, 110010, 0.75f, 1)});
  const Ticks ticks{{110000 / 1e5, 110020 / 1e5, 0, 2.5f, 1.5f}, {110010 / 1e5, 110030 / 1e5, 500, 1, 0.75f}};
  Ticks swapped = ticks;
  std::swap(swapped[0].ask, swapped[0].bid);
  Ticks ask_as_bid = ticks;
  ask_as_bid[0].ask = ask_as_bid[0].bid;
  Ticks volumes_swapped = ticks;
  std::swap(volumes_swapped[1].ask_volume, volumes_swapped[1].bid_volume);
  const auto tick_size_error = failed<Ticks>("bi5 size 72 not multiple of 20");
  const auto bar_size_error = failed<Bars>("candle bi5 size 40 not multiple of 24");
  expect_verdicts({
      {"bi5: two ticks", bi5_breach(100, 1e5, value(ticks_body), value(ticks), bar_size_error), ""},
      {"bi5: no unpack", bi5_breach(100, 1e5, failed<Bytes>("lzma: data is corrupt"), {}, {}), ""},
      {"bi5: an error not the decoder's", bi5_breach(100, 1e5, failed<Bytes>("corrupt"), {}, {}),
       "decoder's error"},
      {"bi5: past the bound", bi5_breach(39, 1e5, value(ticks_body), value(ticks), bar_size_error),
       "within the bound"},
      {"bi5: ticks short of the body",
       bi5_breach(100, 1e5, value(ticks_body), value(Ticks{ticks[0]}), bar_size_error), "each tick is"},
      {"bi5: a tick error without text",
       bi5_breach(100, 1e5, value(ticks_body), failed<Ticks>(""), bar_size_error), "ticks are read"},
      {"bi5: sound ticks refused",
       bi5_breach(100, 1e5, value(ticks_body), failed<Ticks>("bi5 tick 0 has its ask below its bid"),
                  bar_size_error),
       "ticks are read"},
      {"bi5: ask and bid swapped", bi5_breach(100, 1e5, value(ticks_body), value(swapped), bar_size_error),
       "ask is at or above its bid"},
      {"bi5: an ask read from the bid's bytes",
       bi5_breach(100, 1e5, value(ticks_body), value(ask_as_bid), bar_size_error), "each tick is"},
      {"bi5: volumes swapped",
       bi5_breach(100, 1e5, value(ticks_body), value(volumes_swapped), bar_size_error), "each tick is"},
      {"bi5: another point", bi5_breach(100, 1e3, value(ticks_body), value(ticks), bar_size_error),
       "each tick is"},
      {"bi5: a tick with its ask below its bid read",
       bi5_breach(100, 1e5, value(tick_record(0, 110000, 110020, 1, 1)),
                  value(Ticks{{110020 / 1e5, 110000 / 1e5, 0, 1, 1}}), failed<Bars>("size")),
       "ticks are read"},
      {"bi5: a tick priced 0 read",
       bi5_breach(100, 1e5, value(tick_record(0, 110000, 0, 1, 1)), value(Ticks{{0, 110000 / 1e5, 0, 1, 1}}),
                  failed<Bars>("size")),
       "ticks are read"},
      {"bi5: bars past the body", bi5_breach(100, 1e5, value(ticks_body), value(ticks), value(Bars{})),
       "bars are read"},
  });
  // A bar, a flat minute without volume, a flat one with volume and one before the day, at point 1e5.
  const Bytes candles_body = join({candle_record(60, 110000, 110010, 109990, 110020, 12.5f),
                                   candle_record(120, 110010, 110010, 110010, 110010, -0.0f),
                                   candle_record(180, 110010, 110010, 110010, 110010, 0.5f),
                                   candle_record(-5, 110000, 110000, 110000, 110010, 1)});
  const Bars bars{{110000 / 1e5, 110020 / 1e5, 109990 / 1e5, 110010 / 1e5, 60000, 12.5f},
                  {110010 / 1e5, 110010 / 1e5, 110010 / 1e5, 110010 / 1e5, 180000, 0.5f},
                  {110000 / 1e5, 110010 / 1e5, 110000 / 1e5, 110000 / 1e5, 0, 1}};
  Bars high_low_swapped = bars;
  std::swap(high_low_swapped[0].high, high_low_swapped[0].low);
  Bars close_as_open = bars;
  close_as_open[0].close = close_as_open[0].open;
  const Bars flat_kept{
      bars[0], {110010 / 1e5, 110010 / 1e5, 110010 / 1e5, 110010 / 1e5, 120000, -0.0f}, bars[1], bars[2]};
  const Bars flat_left_out{bars[0], bars[2]};
  expect_verdicts({
      {"bi5: bars", bi5_breach(100, 1e5, value(candles_body), failed<Ticks>("size"), value(bars)), ""},
      {"bi5: high and low read from each other's bytes",
       bi5_breach(100, 1e5, value(candles_body), failed<Ticks>("size"), value(high_low_swapped)),
       "each bar is"},
      {"bi5: a close read from the open's bytes",
       bi5_breach(100, 1e5, value(candles_body), failed<Ticks>("size"), value(close_as_open)), "each bar is"},
      {"bi5: a flat minute without volume kept",
       bi5_breach(100, 1e5, value(candles_body), failed<Ticks>("size"), value(flat_kept)), "each bar is"},
      {"bi5: a flat minute with volume left out",
       bi5_breach(100, 1e5, value(candles_body), failed<Ticks>("size"), value(flat_left_out)), "each bar is"},
      {"bi5: whole candle records refused",
       bi5_breach(100, 1e5, value(candles_body), failed<Ticks>("size"), failed<Bars>("candle bi5 size")),
       "bars are read"},
      {"bi5: a tick error without text on other sizes",
       bi5_breach(100, 1e5, value(candles_body), failed<Ticks>(""), value(bars)), "ticks are read"},
  });
  expect_verdicts({
      {"cache: both read", cache_files_breach(tick_file, value(Ticks{tick}), failed<Bars>("short"), false),
       ""},
      {"cache: ticks not from the bytes",
       cache_files_breach(tick_file, value(Ticks{lrv::duka::Tick{2, 2, 0, 1, 1}}), failed<Bars>("short"),
                          false),
       "ticks read"},
      {"cache: bars not from the bytes",
       cache_files_breach(bar_file, failed<Ticks>("short"), value(Bars{bar, bar}), false), "bars read"},
      {"cache: an error without text",
       cache_files_breach(bar_file, failed<Ticks>(""), value(Bars{bar}), false), "ticks read"},
      {"cache: a doubted file read", cache_files_breach(doubted, value(Ticks{}), value(Bars{}), true), ""},
      {"cache: a doubted file with records",
       cache_files_breach(doubted, value(Ticks{tick}), value(Bars{}), true), "a doubted file"},
  });
  // Records of a history-start file: period then start, both big-endian.
  auto record = [](int64_t period, int64_t start) {
    Bytes out;
    for (int64_t v : {period, start})
      for (int i = 7; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i)));
    return out;
  };
  Bytes own = record(0, 1'000);
  const Bytes m1 = record(60000, 2'000);
  own.insert(own.end(), m1.begin(), m1.end());
  using lrv::duka::HistoryStart;
  expect_verdicts({
      {"start: its records'", history_start_breach(own, HistoryStart{1'000, 2'000}, {}), ""},
      {"start: a tick start no record has", history_start_breach(own, HistoryStart{1'500, 2'000}, {}),
       "tick start"},
      {"start: an M1 start from a tick record", history_start_breach(own, HistoryStart{1'000, 1'000}, {}),
       "M1 start"},
      {"start: a file of other sizes", history_start_breach(Bytes(15, 0), HistoryStart{}, {}), "16-byte"},
      {"start: past 2100",
       history_start_breach(record(0, 5'000'000'000'000), HistoryStart{5'000'000'000'000, {}}, {}),
       "between 1970"},
      {"all: a file that begins with no block",
       history_start_breach(Bytes(16, 1), std::nullopt, {HistoryStart{}}), "begins with"},
      {"all: a start before 1970",
       history_start_breach(Bytes{0, 1, 'A', 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, {HistoryStart{-1, {}}}),
       "between 1970"},
  });
}

TEST(FileReaderOracles, RefuseEachWrongAnswer) {
  using namespace lrv::fuzzing;
  using lrv::discovery::AccountEntry;
  const Files files{"/r/logs", "/r/logs/20260101.log"};
  Files written = files;
  written.insert("/r/logs/new");
  expect_verdicts({
      {"accounts: two", accounts_breach(200, {{"123", "Demo", 1}, {"124", "Demo", 1}}, files, files), ""},
      {"accounts: a login with letters", accounts_breach(200, {{"12a", "Demo", 1}}, files, files), "digits"},
      {"accounts: no login", accounts_breach(200, {{"", "Demo", 1}}, files, files), "digits"},
      {"accounts: no server", accounts_breach(200, {{"1", "", 1}}, files, files), "server"},
      {"accounts: a server not UTF-8", accounts_breach(200, {{"1", bad_utf8, 1}}, files, files), "server"},
      {"accounts: a server untrimmed", accounts_breach(200, {{"1", "Demo ", 1}}, files, files), "server"},
      {"accounts: one twice", accounts_breach(200, {{"1", "Demo", 1}, {"1", "Demo", 2}}, files, files),
       "once"},
      {"accounts: more than lines",
       accounts_breach(2, {{"1", "a", 1}, {"2", "a", 1}, {"3", "a", 1}}, files, files), "than the journal"},
      {"accounts: a file written", accounts_breach(200, {}, files, written), "nothing is written"},
  });
  lrv::discovery::TerminalInstance terminal;
  terminal.data_dir = "/r/T";
  terminal.install_dir = "C:\\Program Files\\MT5";
  auto found = [&](std::vector<lrv::discovery::TerminalInstance> instances) {
    return lrv::discovery::DiscoveryResult{std::move(instances), {}};
  };
  auto other = terminal;
  other.data_dir = "/r/U";
  auto bad_install = terminal;
  bad_install.install_dir = bad_utf8;
  auto long_install = terminal;
  long_install.install_dir = std::string(100, 'a');
  auto bad_hint = terminal;
  bad_hint.broker_hint = bad_utf8;
  expect_verdicts({
      {"data folder: one", data_folder_breach(40, "/r/T", found({terminal}), files, files), ""},
      {"data folder: none", data_folder_breach(40, "/r/T", found({}), files, files), "one terminal"},
      {"data folder: two", data_folder_breach(40, "/r/T", found({terminal, terminal}), files, files),
       "one terminal"},
      {"data folder: another folder", data_folder_breach(40, "/r/T", found({other}), files, files),
       "is the data folder"},
      {"data folder: install not UTF-8", data_folder_breach(40, "/r/T", found({bad_install}), files, files),
       "install"},
      {"data folder: install longer than origin.txt can give",
       data_folder_breach(10, "/r/T", found({long_install}), files, files), "install"},
      {"data folder: hint not UTF-8", data_folder_breach(40, "/r/T", found({bad_hint}), files, files),
       "hint"},
      {"data folder: a file written", data_folder_breach(40, "/r/T", found({terminal}), files, written),
       "nothing"},
  });
  std::string sixteen;
  for (int i = 1; i <= 16; ++i) sixteen += "line " + std::to_string(i) + "\r\n";
  // Lines `from` to 16 of the log, joined at LF.
  auto lines_from = [](int from) {
    std::string tail;
    for (int i = from; i <= 16; ++i)
      tail += (i > from ? "\n" : "") + std::string("line ") + std::to_string(i);
    return tail;
  };
  expect_verdicts({
      {"log: its last 15 lines", tester_log_breach(sixteen, lines_from(2)), ""},
      {"log: none", tester_log_breach(std::nullopt, ""), ""},
      {"log: 16 lines", tester_log_breach(sixteen, lines_from(1)), "at most 15"},
      {"log: a tail not its end", tester_log_breach(sixteen, "line 1\nline 2"), "last lines"},
      {"log: text not UTF-8", tester_log_breach(bad_utf8, ""), "UTF-8"},
      {"log: a tail longer than the text", tester_log_breach(std::string("a"), "ab"), "part of the text"},
  });
  const std::filesystem::path roaming = "/r";
  const std::filesystem::path common = "/r/MetaQuotes/Terminal/Common/Files";
  const Files kept{"/r/MetaQuotes", "/r/MetaQuotes/Terminal", "/r/MetaQuotes/Terminal/Common",
                   "/r/MetaQuotes/Terminal/Common/Files",
                   "/r/MetaQuotes/Terminal/Common/Files/lrv_symbols.csv"};
  Files leaked = kept;
  leaked.insert("/r/MetaQuotes/Terminal/ABC/copy.csv");
  const lrv::symbols::SymbolList list{"S", "1", {{"EURUSD", "a", true}}, 0, {}};
  const lrv::symbols::SymbolList long_list{"S", "1", {{"EURUSD", "a", true}, {"GBPUSD", "b", true}}, 0, {}};
  const lrv::symbols::SymbolList bad_list{"S", "1", {{bad_utf8, "a", true}}, 0, {}};
  expect_verdicts({
      {"export: read", symbols_export_breach(2, {list, std::nullopt}, roaming, common, kept), ""},
      {"export: more than lines", symbols_export_breach(1, {long_list}, roaming, common, kept), "than lines"},
      {"export: a name not UTF-8", symbols_export_breach(2, {bad_list}, roaming, common, kept), "UTF-8"},
      {"export: a copy outside the common folder", symbols_export_breach(2, {list}, roaming, common, leaked),
       "stays in the common folder"},
  });
  const std::string dump_bytes = std::string("EURUSD\0xxGBPUSD\0", 16);
  expect_verdicts({
      {"dump: names", broker_dump_breach(dump_bytes, {"EURUSD", "GBPUSD"}, "2 names", files, files), ""},
      {"dump: nine names",
       broker_dump_breach(dump_bytes, {"EURUSD", "GBPUSD", "AB", "AC", "AD", "AE", "AF", "AG", "AH"}, "x",
                          files, files),
       "at most 8"},
      {"dump: a name twice", broker_dump_breach(dump_bytes, {"EURUSD", "EURUSD"}, "x", files, files), "once"},
      {"dump: a name of one letter", broker_dump_breach(std::string("E\0", 2), {"E"}, "x", files, files),
       "2 to 24"},
      {"dump: a name not before a NUL", broker_dump_breach(dump_bytes, {"EURUS"}, "x", files, files), "NUL"},
      {"dump: a name beginning with a digit",
       broker_dump_breach(std::string("1EUR\0", 5), {"1EUR"}, "x", files, files), "two letters"},
      {"dump: a name not ASCII",
       broker_dump_breach(std::string("EU\xc3\xa9\0", 5), {"EU\xc3\xa9"}, "x", files, files), "ASCII"},
      {"dump: no text", broker_dump_breach(dump_bytes, {}, "", files, files), "answers text"},
      {"dump: a file written", broker_dump_breach(dump_bytes, {}, "x", files, written), "writes nothing"},
  });
  // A meta line and two bars, with CR LF at the ends; and the rows the bars hold.
  const std::string csv =
      "meta;EURUSD;1700000000;1700000060\r\n1700000000;1.1;1.2;1.0;1.15\r\n+1700000060;1.15;1.25;1.1;1.2";
  const lrv::history::M1CsvRow first{1700000000000, 1.2, 1.0, 1.15}, second{1700000060000, 1.25, 1.1, 1.2};
  const lrv::history::M1CsvRow swapped{1700000000000, 1.0, 1.2, 1.15}, of_open{1700000000000, 1.1, 1.0, 1.15};
  expect_verdicts({
      {"csv: rows", m1_csv_breach(csv, {true, "", {first, second}, {std::nullopt, first, second}}), ""},
      {"csv: refused with a reason", m1_csv_breach("x", {false, "not a CSV", {}, {std::nullopt}}), ""},
      {"csv: refused without one", m1_csv_breach("x", {false, "", {}, {std::nullopt}}), "says why"},
      {"csv: more rows than lines", m1_csv_breach("a\nb", {true, "", {first, first, first}, {}}),
       "than lines"},
      {"csv: a line not read", m1_csv_breach(csv, {true, "", {}, {std::nullopt, first}}),
       "each line is read"},
      {"csv: high and low swapped", m1_csv_breach(csv, {true, "", {}, {std::nullopt, swapped, second}}),
       "a row is its line read again"},
      {"csv: a row of the open", m1_csv_breach(csv, {true, "", {}, {std::nullopt, of_open, second}}),
       "a row is its line read again"},
      {"csv: the meta line as a row", m1_csv_breach(csv, {true, "", {}, {first, first, second}}),
       "a row is its line read again"},
      {"csv: a bar line dropped", m1_csv_breach(csv, {true, "", {}, {std::nullopt, std::nullopt, second}}),
       "five plain decimal fields"},
      {"csv: a row no line gives", m1_csv_breach(csv, {true, "", {swapped}, {std::nullopt, first, second}}),
       "rows of the file's lines"},
      {"csv: rows out of order",
       m1_csv_breach(csv, {true, "", {second, first}, {std::nullopt, first, second}}),
       "rows of the file's lines"},
  });
  lrv::StartedRun run;
  run.data_dir = "/data/A";
  run.pid = 41;
  lrv::StartedRun other_folder = run;
  other_folder.data_dir = "/data/B";
  lrv::StartedRun group = run;
  group.pid = -1;
  lrv::StartedRun owner_group = run;
  owner_group.owner_pid = -7;
  expect_verdicts({
      {"run: none", started_run_breach(std::nullopt, "/data/A"), ""},
      {"run: of the folder", started_run_breach(run, "/data/A"), ""},
      {"run: of another folder", started_run_breach(other_folder, "/data/A"), "folder asked for"},
      {"run: a negative pid", started_run_breach(group, "/data/A"), "not negative"},
      {"run: a negative owner", started_run_breach(owner_group, "/data/A"), "not negative"},
  });
}
