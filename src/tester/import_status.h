#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/answer_json.h"
#include "lib/result.h"

namespace lrv::tester {

// The history-import script's outcome.
struct ImportStatus {
  bool done = true;
  bool ok = false;
  std::string message;
};

AnswerJson to_answer(const ImportStatus& status);

// The outcome of a done file's result (the bytes after its run line): the
// trimmed text, ok when it begins with "OK" and reports no failed batch
// (" (errors ").
ImportStatus import_status_of(std::string_view done_bytes);

// "mt5_import_status": the outcome of the run `run` (the launch's
// started_at_ms; 0 for any run) in the done file of the terminal's common
// folder (chosen_common_dir); none while the done file is another run's, or on
// any failure to read it.
std::optional<ImportStatus> mt5_import_status(std::uint64_t run,
                                              const std::optional<std::string>& terminal_exe = {});

// "mt5_import_stage": the stage file's trimmed text there; none when it is
// missing, unreadable or blank.
std::optional<std::string> mt5_import_stage(const std::optional<std::string>& terminal_exe = {});

// The two as the page calls them: failing, naming the prefixes, when no
// terminal is chosen and several prefixes have a common folder.
Result<std::optional<ImportStatus>> import_status_answer(std::uint64_t run,
                                                         const std::optional<std::string>& terminal_exe);
Result<std::optional<std::string>> import_stage_answer(const std::optional<std::string>& terminal_exe);

// The stage of a stage file's bytes: its trimmed text; none when blank.
std::optional<std::string> import_stage_of(std::string_view stage_bytes);

}  // namespace lrv::tester
