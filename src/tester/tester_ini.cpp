#include "tester/tester_ini.h"

#include <algorithm>

#include "lib/text_codec.h"
#include "tester/line_safety.h"
#include "tester/safe_names.h"

namespace lrv::tester {

std::string tester_ini_text(const TesterRun& run) {
  std::int32_t execution = std::clamp<std::int32_t>(run.execution_mode, -1, 600000);
  std::uint32_t leverage = run.leverage == 0 ? 100 : run.leverage;
  std::string out = "[Tester]\r\n";
  out += "Expert=" + run.expert + "\r\n";
  out += "Symbol=" + run.symbol + "\r\n";
  out += "Period=" + run.period + "\r\n";
  out += "Model=" + std::to_string(run.model) + "\r\n";
  out += "ExecutionMode=" + std::to_string(execution) + "\r\n";
  out += "Optimization=0\r\n";
  out += "ForwardMode=0\r\n";
  out += "Visual=0\r\n";
  out += "FromDate=" + run.from_date + "\r\n";
  out += "ToDate=" + run.to_date + "\r\n";
  out += "Deposit=" + std::to_string(run.deposit) + "\r\n";
  out += "Currency=" + std::string(deposit_currency) + "\r\n";
  out += "Leverage=1:" + std::to_string(leverage) + "\r\n";
  // Profits in money, whatever the tester window last showed.
  out += "ProfitInPips=0\r\n";
  out += "Report=lrv_report\r\n";
  out += "ReplaceReport=1\r\n";
  out += "ShutdownTerminal=1\r\n";
  bool header = false;
  for (const auto& row : run.params) {
    if (row.kind == "group") continue;
    if (!header) out += "[TesterInputs]\r\n";
    header = true;
    out += row.name + "=" + row.value + "\r\n";
  }
  std::string login = trim_white_space(run.login);
  if (!login.empty()) {
    out += "[Common]\r\n";
    out += "Login=" + login + "\r\n";
    std::string server = trim_white_space(run.server);
    if (!server.empty()) out += "Server=" + server + "\r\n";
  }
  return out;
}

std::optional<std::string> tester_run_error(const TesterRun& run) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"expert", &run.expert},      {"symbol", &run.symbol},  {"period", &run.period},
      {"fromDate", &run.from_date}, {"toDate", &run.to_date}, {"login", &run.login},
      {"server", &run.server},
  };
  for (const auto& [what, text] : texts) {
    if (auto error = line_break_error(what, *text)) return error;
  }
  if (!is_safe_relative_name(run.expert)) return "expert must be a path inside the experts folder";
  return unsafe_row_error(run.params);
}

}  // namespace lrv::tester
