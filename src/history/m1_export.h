#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/answer_json.h"
#include "lib/result.h"

namespace lrv::history {

// A terminal started on a script.
struct ScriptLaunch {
  uint32_t pid = 0;
  uint64_t started_at_ms = 0;
};

// The export script's result.
struct M1ExportStatus {
  bool ok = false;
  std::string message;
  int64_t bars = 0;
};

// The done file the export script writes into the common folder's "LRV".
inline constexpr const char* m1_done_name = "lrv_m1_done.txt";

// The symbols of the export in flight, or of the last one that ended without
// its done file, in the same folder: their files may be cut short.
inline constexpr const char* m1_unfinished_name = "lrv_m1_unfinished.txt";

// The symbols whose files in the "LRV" folder an export may have cut short:
// those of the export in flight, or of one that ended without its done file.
std::vector<std::string> unfinished_m1_symbols(const std::string& lrv_dir);

// Marks the files of the export run `run` about to start as unfinished until
// a done file that names the run is written, keeping the marks of an earlier
// export that never ended; then removes the earlier done file. Fails when the
// mark cannot be written.
Result<std::nullptr_t> mark_m1_export(const std::string& lrv_dir, const std::vector<std::string>& symbols,
                                      uint64_t run);

AnswerJson to_answer(const ScriptLaunch& launch);
AnswerJson to_answer(const M1ExportStatus& status);

// "symbols joined by ,;from;to;run", without a line end.
std::string m1_export_request(const std::vector<std::string>& symbols, int64_t from_unix, int64_t to_unix,
                              uint64_t run);

// The terminal's start-up configuration, lines ended by CR LF.
std::string m1_export_config(const std::string& first_symbol, std::string_view login,
                             std::string_view server);

// The status of a done file's result, the text after its run line.
M1ExportStatus m1_export_result(std::string_view done_text);

// "m1_export_status": the result of the run `run` (the launch's started_at_ms; 0 for any run) in
// the done file of the terminal's common folder (chosen_common_dir); none while the done file is
// missing or another run's; a failure once the terminal that run started has exited without it.
std::optional<M1ExportStatus> m1_export_status(uint64_t run,
                                               const std::optional<std::string>& terminal_exe = {});

// "m1_export_status" as the page calls it: failing, naming the prefixes, when no terminal is chosen
// and several prefixes have a common folder.
Result<std::optional<M1ExportStatus>> m1_export_status_answer(uint64_t run,
                                                              const std::optional<std::string>& terminal_exe);

}  // namespace lrv::history
