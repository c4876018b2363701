#include "terminal/terminal_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "lib/text_files.h"
#include "platform/private_temp.h"
#include "platform/random_hex.h"
#include "platform/wine_prefix.h"

namespace lrv {

namespace fs = std::filesystem;

namespace {

constexpr auto stale_after = std::chrono::hours(24);

// Removes the files of `name`'s earlier starts that no terminal still reads.
void remove_stale_starts(const std::string& dir, const std::string& name) {
  fs::path given(name);
  std::string lead = given.stem().string() + "_";
  std::string ext = given.extension().string();
  auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string file = it->path().filename().string();
    if (!file.starts_with(lead) || !file.ends_with(ext) || !it->is_regular_file(ec)) continue;
    auto written = fs::last_write_time(it->path(), ec);
    if (!ec && now - written > stale_after) fs::remove(it->path(), ec);
  }
}

bool is_portable_start(const std::string& terminal_exe, const std::string& data_dir) {
  std::error_code ec;
  return !data_dir.empty() && fs::equivalent(fs::path(terminal_exe).parent_path(), data_dir, ec);
}

}  // namespace

std::string start_file_name(const std::string& name) {
  fs::path given(name);
  return given.stem().string() + "_" + platform::random_hex(8) + given.extension().string();
}

Result<platform::ProcessSpec> program_spec(const std::string& program, const std::string& data_dir,
                                           bool window) {
  platform::ProcessSpec spec{program, {}, window};
  if (!platform::runs_under_wine(program)) return spec;
  auto prefix = platform::prefix_holding(data_dir);
  if (!prefix) prefix = platform::prefix_holding(program);
  spec.wine_prefix = prefix ? *prefix : platform::wine_prefix_for(spec);
  auto windows = platform::windows_path_in_prefix(program, spec.wine_prefix);
  if (!windows) {
    return Error{"no drive of the Wine prefix " + spec.wine_prefix + " reaches " + program};
  }
  spec.windows_program = *windows;
  return spec;
}

Result<std::string> start_files_dir(const platform::ProcessSpec& spec) {
  std::string dir;
  if (!platform::runs_under_wine(spec.program)) {
    if (int err = platform::private_temp_dir(dir)) return Error{platform::os_error_text(err)};
    return dir;
  }
  std::string prefix = platform::wine_prefix_for(spec);
  std::string name = "C:\\lorvane-studio-" + std::to_string(geteuid());
  auto folder = platform::path_in_prefix(name, prefix);
  if (!folder) return Error{"the Wine prefix " + prefix + " has no C: drive for the terminal's start files"};
  if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return Error{platform::os_error_text(errno)};
  struct stat st;
  if (lstat(folder->c_str(), &st) != 0) return Error{platform::os_error_text(errno)};
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return Error{platform::os_error_text(EPERM)};
  return *folder;
}

Result<std::string> path_argument(const platform::ProcessSpec& spec, const std::string& path) {
  auto arg = platform::path_argument_for(spec, path);
  if (!arg) {
    return Error{"no drive of the Wine prefix " + platform::wine_prefix_for(spec) + " reaches " + path +
                 ": the terminal could not read it"};
  }
  return *arg;
}

Result<StartedTerminal> start_terminal_on(const std::string& terminal_exe, const std::string& data_dir,
                                          const std::string& config_name, const std::string& config_text) {
  auto spec = program_spec(terminal_exe, data_dir, true);
  if (!spec.ok()) return Error{spec.error()};
  auto dir = start_files_dir(spec.value());
  if (!dir.ok()) return Error{dir.error()};
  remove_stale_starts(dir.value(), config_name);
  std::string config = dir.value() + "/" + start_file_name(config_name);
  auto written = write_text_utf16le(config, config_text);
  if (!written.ok()) return Error{written.error()};
  auto arg = path_argument(spec.value(), config);
  if (!arg.ok()) return Error{arg.error()};
  spec.value().args.push_back("/config:" + arg.value());
  if (is_portable_start(terminal_exe, data_dir)) spec.value().args.push_back("/portable");
  int pid = 0;
  if (int err = platform::start_process(spec.value(), pid)) return Error{platform::os_error_text(err)};
  return StartedTerminal{pid, config};
}

}  // namespace lrv
