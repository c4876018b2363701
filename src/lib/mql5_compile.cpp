#include "lib/mql5_compile.h"

#include <sys/stat.h>

#include <thread>

#include "lib/unix_time.h"
#include "platform/private_temp.h"
#include "platform/process.h"

namespace lrv {

namespace {

constexpr int pauses = 40;
constexpr std::chrono::milliseconds pause_length{500};
constexpr std::uint64_t tolerance_ms = 1000;

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the compiled file is there and not older than the source by more
// than the tolerance (any time when the source has none).
bool fresh_enough(const std::string& compiled, std::uint64_t source_ms) {
  if (!is_file(compiled)) return false;
  auto compiled_ms = mtime_unix_ms(compiled);
  if (!compiled_ms) return source_ms <= tolerance_ms;
  return *compiled_ms + tolerance_ms >= source_ms;
}

}  // namespace

void sleep_pause(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

Result<std::nullptr_t> compile_mql5(const std::string& terminal_exe, const std::string& data_dir,
                                    const std::string& source, const std::string& compiled,
                                    const CompilePause& pause) {
  auto slash = terminal_exe.find_last_of('/');
  std::string compiler =
      slash == std::string::npos ? std::string() : terminal_exe.substr(0, slash + 1) + "metaeditor64.exe";
  if (compiler.empty() || !is_file(compiler)) return Error{"metaeditor64.exe not found next to the terminal"};

  std::string temp;
  if (int err = platform::private_temp_dir(temp)) return Error{platform::os_error_text(err)};
  std::string include = data_dir + "/MQL5";
  std::string log = temp + "/lrv_compile.log";
  platform::ProcessSpec spec{compiler,
                             {"/compile:" + platform::path_argument_for(compiler, source),
                              "/include:" + platform::path_argument_for(compiler, include),
                              "/log:" + platform::path_argument_for(compiler, log)},
                             false};
  platform::ProcessRun run;
  if (int err = platform::run_process(spec, false, run)) return Error{platform::os_error_text(err)};

  std::uint64_t source_ms = mtime_unix_ms(source).value_or(0);
  for (int check = 1; check <= pauses; ++check) {
    if (fresh_enough(compiled, source_ms)) return nullptr;
    pause(pause_length);
  }
  if (is_file(compiled)) return nullptr;
  return Error{"MQL5 compilation failed (no .ex5 produced)"};
}

}  // namespace lrv
