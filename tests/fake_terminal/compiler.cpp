#include "compiler.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

#include "script_start.h"
#include "tests/mql5_model/mql5.h"

namespace lrv::fake {

namespace {

std::string option(const std::vector<std::string>& args, const std::string& prefix) {
  for (const auto& a : args) {
    if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
  }
  return {};
}

std::string compiled_path(const std::string& source) {
  auto dot = source.find_last_of('.');
  auto slash = source.find_last_of(path_separators);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return source + ".ex5";
  return source.substr(0, dot) + ".ex5";
}

// The script a source is: the one of mql5/ whose text it holds, byte for byte after its
// byte-order mark; none for any other text, which the terminal then does not run.
std::string script_of(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text == mql5::scripts::export_history_source()) return "LrvExportHistory";
  if (text == mql5::scripts::export_symbols_source()) return "LrvExportSymbols";
  if (text == mql5::scripts::import_history_source()) return "LrvImportHistory";
  return "";
}

// The build names the script the terminal runs for it.
bool write_compiled(const std::string& source) {
  return write_file(compiled_path(source),
                    "EX5 fake build of " + source + "\nruns=" + script_of(read_bytes(source)) + "\n");
}

}  // namespace

int run_compiler(const FakeSettings& settings, const std::vector<std::string>& args) {
  std::string dir = program_dir();
  std::string joined;
  for (const auto& a : args) joined += a + "\n";
  write_file(dir + "/compiler_args.txt", joined);

  std::string source = option(args, "/compile:");
  std::string log = option(args, "/log:");
  std::string mode = settings.text("compile", "ok");
  // "compile_ms": a compiler that takes its time, as a metaeditor under Wine does.
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("compile_ms", 0)));
  if (!log.empty()) write_file(log, "fake compile of " + source + ": " + mode + "\n");

  if (mode == "fail") return 1;
  if (mode == "keep") return 0;
#ifndef _WIN32
  if (mode == "late") {
    long delay = settings.number("late_ms", 300);
    if (fork() == 0) {
      setsid();
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      write_compiled(source);
      _exit(0);
    }
    return 0;
  }
#endif
  if (!write_compiled(source)) return 2;
  return mode == "error_exit" ? 1 : 0;
}

}  // namespace lrv::fake
