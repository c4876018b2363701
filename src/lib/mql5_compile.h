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

// Compiles an ".mq5" source with "metaeditor64.exe" beside the terminal
// (no window, "/compile:", "/include:" the data folder's MQL5, "/log:" in our
// private temporary folder), waits for the compiler to exit, then checks for
// the ".ex5" at once and after each of up to 40 pauses of 500 ms. Fails with
// "metaeditor64.exe not found next to the terminal", the system's text when
// the compiler cannot be started, or "MQL5 compilation failed (no .ex5 produced)".
Result<std::nullptr_t> compile_mql5(const std::string& terminal_exe, const std::string& data_dir,
                                    const std::string& source, const std::string& compiled,
                                    const CompilePause& pause = sleep_pause);

}  // namespace lrv
