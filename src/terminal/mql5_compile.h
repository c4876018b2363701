#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "lib/result.h"

namespace lrv {

// How compile_mql5 waits between its checks for the compiled file (a real
// sleep; tests give their own clock).
using CompilePause = std::function<void(std::chrono::milliseconds)>;

void sleep_pause(std::chrono::milliseconds pause);

// Compiles an ".mq5" source with "metaeditor64.exe" beside the terminal whose
// data folder is `data_dir`: a copy of the source in a folder of this compile's own in the
// compiler's start files folder (start_files_dir: a path without spaces; removed once the compile
// succeeds) is compiled there (no window, "/compile:", "/log:"),
// the compiler is waited for, then its ".ex5" is looked for at once and after each of up to 40 pauses of 500
// ms and copied to `compiled`, which is removed first. Fails with "metaeditor64.exe not found next to the
// terminal", the system's text when the compiler cannot be started or a file cannot be copied, or "MQL5
// compilation failed (no .ex5 produced)".
Result<std::nullptr_t> compile_mql5(const std::string& terminal_exe, const std::string& data_dir,
                                    const std::string& source, const std::string& compiled,
                                    const CompilePause& pause = sleep_pause);

}  // namespace lrv
