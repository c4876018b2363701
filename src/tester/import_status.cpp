#include "tester/import_status.h"

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "tester/history_import.h"

namespace lrv::tester {

AnswerJson to_answer(const ImportStatus& status) {
  return answer_record("done", status.done, "ok", status.ok, "message", status.message);
}

ImportStatus import_status_of(std::string_view done_bytes) {
  ImportStatus status;
  status.message = trim_white_space(utf8_lossy(without_utf8_bom(done_bytes)));
  status.ok = status.message.starts_with("OK") && status.message.find(" (errors ") == std::string::npos;
  return status;
}

std::optional<ImportStatus> mt5_import_status(std::uint64_t run,
                                              const std::optional<std::string>& terminal_exe) {
  auto lrv = chosen_lrv_dir(terminal_exe);
  if (!lrv.ok() || !lrv.value()) return std::nullopt;
  auto result = read_run_result(*lrv.value() + "/" + import_done_name, run);
  if (!result) return std::nullopt;
  return import_status_of(*result);
}

std::optional<std::string> mt5_import_stage(const std::optional<std::string>& terminal_exe) {
  auto lrv = chosen_lrv_dir(terminal_exe);
  if (!lrv.ok() || !lrv.value()) return std::nullopt;
  auto bytes = read_regular_file(*lrv.value() + "/lrv_import_stage.txt", small_file_size, Links::refuse);
  if (!bytes) return std::nullopt;
  return import_stage_of(*bytes);
}

Result<std::optional<ImportStatus>> import_status_answer(std::uint64_t run,
                                                         const std::optional<std::string>& terminal_exe) {
  if (auto unchosen = unchosen_terminal_error(terminal_exe)) return Error{*unchosen};
  return mt5_import_status(run, terminal_exe);
}

Result<std::optional<std::string>> import_stage_answer(const std::optional<std::string>& terminal_exe) {
  if (auto unchosen = unchosen_terminal_error(terminal_exe)) return Error{*unchosen};
  return mt5_import_stage(terminal_exe);
}

std::optional<std::string> import_stage_of(std::string_view stage_bytes) {
  std::string text = trim_white_space(utf8_lossy(without_utf8_bom(stage_bytes)));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace lrv::tester
