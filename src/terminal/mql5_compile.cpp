#include "terminal/mql5_compile.h"

#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <utility>

#include "platform/io_error.h"
#include "platform/process.h"
#include "terminal/terminal_start.h"

namespace lrv {

namespace {

namespace fs = std::filesystem;

constexpr int pauses = 40;
constexpr std::chrono::milliseconds pause_length{500};

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

  auto spec = program_spec(compiler, data_dir, false);
  if (!spec.ok()) return Error{spec.error()};
  auto dir = start_files_dir(spec.value());
  if (!dir.ok()) return Error{dir.error()};
  // Compiled in a folder of this compile's own whose path has no spaces; the scripts include nothing.
  std::string temp = dir.value() + "/" + fs::path(start_file_name("compile")).string();
  std::error_code made;
  fs::create_directory(temp, made);
  if (made) return Error{platform::io_error_text(made)};
  std::string name = fs::path(source).stem().string();
  std::string temp_source = temp + "/" + name + ".mq5";
  std::string temp_compiled = temp + "/" + name + ".ex5";
  std::string log = temp + "/lrv_compile.log";
  std::error_code ec;
  fs::remove(temp_compiled, ec);
  fs::remove(compiled, ec);
  fs::copy_file(source, temp_source, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error{platform::io_error_text(ec)};
  for (const auto& [flag, path] : {std::pair("/compile:", temp_source), std::pair("/log:", log)}) {
    auto arg = path_argument(spec.value(), path);
    if (!arg.ok()) return Error{arg.error()};
    spec.value().args.push_back(flag + arg.value());
  }
  platform::ProcessRun run;
  if (int err = platform::run_process(spec.value(), false, run)) return Error{platform::os_error_text(err)};

  for (int check = 0; !is_file(temp_compiled); ++check) {
    if (check == pauses) return Error{"MQL5 compilation failed (no .ex5 produced)"};
    pause(pause_length);
  }
  fs::copy_file(temp_compiled, compiled, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error{platform::io_error_text(ec)};
  fs::remove_all(temp, ec);
  return nullptr;
}

}  // namespace lrv
