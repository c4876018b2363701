#include "tester/import_files.h"

#include "duka/cache/csv_lines.h"
#include "lib/text_codec.h"
#include "terminal/script_config.h"

namespace lrv::tester {

bool is_bars_import(std::string_view kind) { return kind == "bars" || kind == "m1"; }

std::string sanitized_symbol_name(std::string_view symbol_name) {
  std::string out(symbol_name);
  for (char& c : out) {
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

std::string import_csv_name(std::string_view symbol_name) {
  return "lrv_import_" + sanitized_symbol_name(symbol_name) + ".csv";
}

std::string import_tick_line(std::int64_t local_ms, const duka::Tick& tick, std::uint32_t digits) {
  std::string line = std::to_string(local_ms) + ";";
  duka::append_fixed(line, tick.bid, digits);
  line += ';';
  duka::append_fixed(line, tick.ask, digits);
  line += ';';
  duka::append_fixed(line, static_cast<double>(tick.bid_volume), 2);
  line += "\r\n";
  return line;
}

std::string import_bar_line(std::int64_t local_seconds, const duka::M1Bar& bar, std::uint32_t digits) {
  std::string line = std::to_string(local_seconds);
  for (double price : {bar.open, bar.high, bar.low, bar.close}) {
    line += ';';
    duka::append_fixed(line, price, digits);
  }
  line += ';' + std::to_string(duka::bar_volume(bar.volume)) + "\r\n";
  return line;
}

std::string import_params_text(std::uint64_t run, std::string_view symbol_name, std::string_view group,
                               std::string_view reference, std::string_view csv_name, bool bars,
                               std::uint32_t digits, bool force) {
  std::string text = "run=" + std::to_string(run) + "\r\n";
  text += "symbol=" + std::string(symbol_name) + "\r\n";
  text += "group=" + std::string(group) + "\r\n";
  text += "reference=" + std::string(reference) + "\r\n";
  text += "csv=LRV\\" + std::string(csv_name) + "\r\n";
  text += std::string("kind=") + (bars ? "bars" : "ticks") + "\r\n";
  text += "digits=" + std::to_string(digits) + "\r\n";
  text += std::string("force=") + (force ? "1" : "0") + "\r\n";
  return text;
}

std::string import_config_text(std::string_view reference, const std::optional<std::string>& login,
                               const std::optional<std::string>& server) {
  std::string chart = trim_white_space(reference);
  if (chart.empty()) chart = "EURUSD";
  return script_startup_config(chart, "H1", "LRV\\LrvImportHistory", login.value_or(""), server.value_or(""));
}

}  // namespace lrv::tester
