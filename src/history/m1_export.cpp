#include "history/m1_export.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "history/m1_csv.h"
#include "history/m1_csv_paths.h"
#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "terminal/script_config.h"

namespace lrv::history {

AnswerJson to_answer(const ScriptLaunch& launch) {
  return answer_record("pid", launch.pid, "started_at_ms", launch.started_at_ms);
}

AnswerJson to_answer(const M1ExportStatus& status) {
  return answer_record("ok", status.ok, "message", status.message, "bars", status.bars);
}

namespace {

// The marks: "of;RUN" names the last export's run, "run;SYMBOL" the files of that export,
// unfinished until a done file that names the run comes; "cut;SYMBOL" those an earlier export left
// unfinished, until an export of them.
struct M1Marks {
  std::vector<std::string> run;
  std::vector<std::string> cut;
  bool run_done = false;
};

M1Marks read_marks(const std::string& lrv_dir) {
  M1Marks marks;
  auto text = read_regular_file(lrv_dir + "/" + m1_unfinished_name, small_file_size, Links::refuse);
  if (!text) return marks;
  // marks without a run's name are ended by any done file
  std::uint64_t of = 0;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (line.starts_with("of;")) std::from_chars(line.data() + 3, line.data() + line.size(), of);
    if (line.starts_with("run;")) marks.run.emplace_back(line.substr(4));
    if (line.starts_with("cut;")) marks.cut.emplace_back(line.substr(4));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  }
  marks.run_done = read_run_result(lrv_dir + "/" + m1_done_name, of).has_value();
  return marks;
}

bool holds(const std::vector<std::string>& list, const std::string& symbol) {
  return std::find(list.begin(), list.end(), symbol) != list.end();
}

}  // namespace

std::vector<std::string> unfinished_m1_symbols(const std::string& lrv_dir) {
  M1Marks marks = read_marks(lrv_dir);
  std::vector<std::string> symbols = marks.cut;
  if (!marks.run_done) {
    for (const auto& symbol : marks.run) {
      if (!holds(symbols, symbol)) symbols.push_back(symbol);
    }
  }
  return symbols;
}

Result<std::nullptr_t> mark_m1_export(const std::string& lrv_dir, const std::vector<std::string>& symbols,
                                      uint64_t run) {
  std::string text = "of;" + std::to_string(run) + "\n";
  for (const auto& symbol : unfinished_m1_symbols(lrv_dir)) {
    if (!holds(symbols, symbol)) text += "cut;" + symbol + "\n";
  }
  for (const auto& symbol : symbols) text += "run;" + symbol + "\n";
  std::error_code ec;
  std::filesystem::remove(lrv_dir + "/" + m1_done_name, ec);
  return replace_file(lrv_dir + "/" + m1_unfinished_name, text);
}

std::string m1_export_request(const std::vector<std::string>& symbols, int64_t from_unix, int64_t to_unix,
                              uint64_t run) {
  std::string line;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0) line += ',';
    line += symbols[i];
  }
  return line + ";" + std::to_string(from_unix) + ";" + std::to_string(to_unix) + ";" + std::to_string(run);
}

std::string m1_export_config(const std::string& first_symbol, std::string_view login,
                             std::string_view server) {
  return script_startup_config(first_symbol, "M1", "LRV\\LrvExportHistory", login, server);
}

M1ExportStatus m1_export_result(std::string_view done_text) {
  std::string text = trim_white_space(utf8_lossy(without_utf8_bom(done_text)));
  std::string_view view = text;
  size_t semi = view.find(';');
  std::string_view head = view.substr(0, semi);
  std::string_view rest = semi == std::string_view::npos ? std::string_view() : view.substr(semi + 1);
  // a count the script never writes (not digits, or below zero) reads as none
  if (head == "ok") return {true, "", std::max<int64_t>(parse_decimal_i64(rest).value_or(0), 0)};
  return {false, std::string(rest), 0};
}

std::optional<M1ExportStatus> m1_export_status(uint64_t run, const std::optional<std::string>& terminal_exe) {
  auto lrv = lrv::chosen_lrv_dir(terminal_exe);
  if (!lrv.ok() || !lrv.value()) return std::nullopt;
  auto result = read_run_result(*lrv.value() + "/" + std::string(m1_done_name), run);
  if (result) return m1_export_result(*result);
  std::string common = lrv.value()->substr(0, lrv.value()->size() - 4);
  if (run_exited_unfinished(common, "LRV/" + std::string(m1_done_name), run, terminal_exe))
    return M1ExportStatus{false, "the terminal exited without finishing the M1 export", 0};
  return std::nullopt;
}

Result<std::optional<M1ExportStatus>> m1_export_status_answer(
    uint64_t run, const std::optional<std::string>& terminal_exe) {
  if (auto unchosen = unchosen_terminal_error(terminal_exe)) return Error{*unchosen};
  return m1_export_status(run, terminal_exe);
}

}  // namespace lrv::history
