#include "lib/exchange_runs.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "lib/terminal_processes.h"
#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "platform/process.h"

namespace lrv {

namespace fs = std::filesystem;

namespace {

struct Run {
  std::string terminal_key;
  RunEnd end;
  std::uint64_t started_at_ms = 0;
  int pid = 0;  // 0 while it starts
  unsigned long long ticks = 0;
  bool failed = false;
};

struct Runs {
  std::mutex lock;
  std::map<std::string, Run> by_folder;
  std::map<std::string, std::string> list_writer;  // folder -> terminal key
};

Runs& runs() {
  static Runs r;
  return r;
}

std::string folder_key(const std::string& common) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(common, ec);
  return ec ? common : canonical.string();
}

std::string terminal_key_of(const std::string& terminal_exe) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(terminal_exe, ec);
  return terminal_path_key(ec ? terminal_exe : canonical.string());
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string own_list_of_key(const std::string& common, const std::string& terminal_key) {
  std::ostringstream name;
  name << "lrv_symbols_t" << std::hex << fnv1a(terminal_key) << ".csv";
  return common + "/" + name.str();
}

// Keeps the list of the terminal that wrote it, which a run of another terminal replaces.
void keep_list_of(const std::string& common, const std::string& terminal_key) {
  std::string shared = common + "/lrv_symbols.csv";
  std::string own = own_list_of_key(common, terminal_key);
  std::error_code ec;
  auto time = fs::last_write_time(shared, ec);
  if (!ec && fs::copy_file(shared, own, fs::copy_options::overwrite_existing, ec)) {
    fs::last_write_time(own, time, ec);
  }
}

bool has_ended(const std::string& common, const Run& run) {
  if (run.failed) return true;
  auto done = mtime_unix_ms(common + "/" + run.end.done_file);
  if (done && *done >= run.started_at_ms) return true;
  if (run.pid == 0) return false;
  return !platform::process_running(run.pid) ||
         platform::process_start_ticks(run.pid).value_or(0) != run.ticks;
}

}  // namespace

Result<std::nullptr_t> claim_common_dir(const std::string& common, const std::string& terminal_exe,
                                        const RunEnd& end, std::uint64_t started_at_ms) {
  std::string folder = folder_key(common);
  std::string terminal = terminal_key_of(terminal_exe);
  std::lock_guard guard(runs().lock);
  auto it = runs().by_folder.find(folder);
  if (it != runs().by_folder.end() && !has_ended(common, it->second)) {
    bool same = it->second.terminal_key == terminal;
    if (!(same && end.closes_terminal && it->second.pid != 0)) {
      return Error{
          "another script run of " + std::string(same ? "this terminal" : "a terminal of this Wine prefix") +
          " still uses the common folder " + common + "; wait until it has finished or close that terminal"};
    }
  }
  runs().by_folder[folder] = Run{terminal, end, started_at_ms};
  if (end.writes_symbol_list) {
    auto writer = runs().list_writer.find(folder);
    if (writer != runs().list_writer.end() && writer->second != terminal)
      keep_list_of(common, writer->second);
    runs().list_writer[folder] = terminal;
  }
  return nullptr;
}

void run_started(const std::string& common, int pid) {
  std::lock_guard guard(runs().lock);
  auto it = runs().by_folder.find(folder_key(common));
  if (it == runs().by_folder.end()) return;
  it->second.pid = pid;
  it->second.failed = pid == 0;
  it->second.ticks = pid == 0 ? 0 : platform::process_start_ticks(pid).value_or(0);
}

bool symbol_list_is_of(const std::string& common, const std::string& terminal_exe) {
  std::lock_guard guard(runs().lock);
  auto it = runs().list_writer.find(folder_key(common));
  return it == runs().list_writer.end() || it->second == terminal_key_of(terminal_exe);
}

std::string own_symbol_list_path(const std::string& common, const std::string& terminal_exe) {
  return own_list_of_key(common, terminal_key_of(terminal_exe));
}

std::optional<std::string> terminal_symbol_list(const std::string& common, const std::string& terminal_exe) {
  std::string path = symbol_list_is_of(common, terminal_exe) ? common + "/lrv_symbols.csv"
                                                             : own_symbol_list_path(common, terminal_exe);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

}  // namespace lrv
