#include "terminal/started_runs.h"

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "lib/json_read.h"
#include "lib/own_folder.h"
#include "lib/text_files.h"
#include "platform/io_error.h"
#include "platform/process.h"
#include "platform/random_hex.h"
#include "terminal/terminal_processes.h"

namespace lrv {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::size_t record_limit = std::size_t{1} << 20;

fs::path records_folder() { return fs::path(own_folder()) / "tester_runs"; }

std::string canonical_text(const std::string& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

fs::path record_path(const std::string& data_dir) {
  char name[40];
  std::snprintf(name, sizeof name, "run_%016llx.json",
                static_cast<unsigned long long>(fnv1a(canonical_text(data_dir))));
  return records_folder() / name;
}

bool process_is(int pid, unsigned long long ticks) {
  return pid > 0 && platform::process_running(pid) && platform::process_start_ticks(pid).value_or(0) == ticks;
}

// One field of the record read into its kind; a number is taken only when it fits.
template <class T>
bool read_field(const json& record, const char* key, T& out) {
  auto it = record.find(key);
  std::string refusal;
  return it != record.end() && read_json(*it, out, refusal);
}

bool read_log_sizes(const json& record, std::map<std::string, std::uint64_t>& out) {
  auto it = record.find("log_sizes");
  if (it == record.end() || !it->is_object()) return false;
  std::string refusal;
  for (const auto& [name, size] : it->items()) {
    if (!read_json(size, out[name], refusal)) return false;
  }
  return true;
}

// A record with a field missing, of another kind or out of its kind's range is damaged: no run.
std::optional<StartedRun> read_record(const fs::path& path) {
  auto text = read_regular_file(path.string(), record_limit, Links::refuse);
  if (!text) return std::nullopt;
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  StartedRun run;
  std::int32_t pid = 0;
  std::int32_t owner_pid = 0;
  std::uint64_t ticks = 0;
  std::uint64_t owner_ticks = 0;
  bool whole = read_field(j, "terminal_exe", run.terminal_exe) && read_field(j, "data_dir", run.data_dir) &&
               read_field(j, "pid", pid) && read_field(j, "ticks", ticks) &&
               read_field(j, "owner_pid", owner_pid) && read_field(j, "owner_ticks", owner_ticks) &&
               read_field(j, "started_at_ms", run.started_at_ms) &&
               read_field(j, "config_path", run.config_path) && read_field(j, "report", run.report) &&
               read_log_sizes(j, run.log_sizes);
  // A negative id would name a process group.
  if (!whole || pid < 0 || owner_pid < 0) return std::nullopt;
  run.pid = pid;
  run.ticks = ticks;
  run.owner_pid = owner_pid;
  run.owner_ticks = owner_ticks;
  return run;
}

}  // namespace

Result<std::nullptr_t> record_started_run(const StartedRun& run) {
  std::error_code ec;
  fs::create_directories(records_folder(), ec);
  if (ec) return Error{platform::io_error_text(ec)};
  int self = static_cast<int>(::getpid());
  json j = {{"terminal_exe", run.terminal_exe},
            {"data_dir", run.data_dir},
            {"pid", run.pid},
            {"ticks", run.ticks},
            {"owner_pid", self},
            {"owner_ticks", platform::process_start_ticks(self).value_or(0)},
            {"started_at_ms", run.started_at_ms},
            {"config_path", run.config_path},
            {"report", run.report},
            {"log_sizes", run.log_sizes}};
  return replace_file(record_path(run.data_dir).string(),
                      j.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::optional<StartedRun> started_run_of(const std::string& data_dir) {
  auto run = read_record(record_path(data_dir));
  if (!run || canonical_text(run->data_dir) != canonical_text(data_dir)) return std::nullopt;
  return run;
}

std::vector<StartedRun> started_runs() {
  std::vector<StartedRun> runs;
  std::error_code ec;
  for (fs::directory_iterator it(records_folder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with("run_") || !name.ends_with(".json")) continue;
    if (auto run = read_record(it->path())) runs.push_back(std::move(*run));
  }
  return runs;
}

bool forget_started_run(const std::string& data_dir, int pid) {
  fs::path path = record_path(data_dir);
  fs::path taken = path;
  taken += ".taken_" + platform::random_hex(8);
  std::error_code ec;
  // The rename succeeds for one caller only; a record of another run is put back.
  fs::rename(path, taken, ec);
  if (ec) return false;
  auto run = read_record(taken);
  if (run && run->pid != pid) {
    if (::link(taken.c_str(), path.c_str()) == 0) fs::remove(taken, ec);
    return false;
  }
  fs::remove(taken, ec);
  return true;
}

bool started_run_lives(const StartedRun& run) {
  if (run.pid == 0) return process_is(run.owner_pid, run.owner_ticks);
  return process_is(run.pid, run.ticks);
}

std::optional<StartedRun> live_started_run_of_terminal(const std::string& terminal_exe) {
  std::string key = terminal_path_key(canonical_text(terminal_exe));
  for (auto& run : started_runs()) {
    if (terminal_path_key(canonical_text(run.terminal_exe)) == key && started_run_lives(run)) return run;
  }
  return std::nullopt;
}

}  // namespace lrv
