#include "terminal/exchange_runs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "platform/process.h"
#include "terminal/terminal_processes.h"

namespace lrv {

namespace fs = std::filesystem;

namespace {

// A run's claim as it stands in the common folder's claim file.
struct Claim {
  std::string terminal_key;
  std::string done_file;
  std::uint64_t started_at_ms = 0;
  int pid = 0;  // 0 while its terminal starts
  unsigned long long ticks = 0;
  int owner_pid = 0;  // the program that claimed it
  unsigned long long owner_ticks = 0;
};

constexpr const char* claim_name = "lrv_run_claim.txt";
// the runs whose terminal exited without their done file, kept once a later run has claimed the folder
constexpr const char* unfinished_name = "lrv_unfinished_runs.txt";
constexpr std::size_t kept_unfinished = 32;
constexpr const char* owner_name = "lrv_symbols_owner.txt";
constexpr std::size_t small_file = 64 * 1024;

// Serialises this program's claims; the file lock serialises them with other instances.
std::mutex& claims_lock() {
  static std::mutex m;
  return m;
}

// Holds an exclusive lock on the common folder's lock file while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& common)
      : fd_(::open((common + "/lrv_run_claim.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  bool held() const { return fd_ >= 0; }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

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

// A claim's number: digits alone, no greater than `max`.
template <class T>
bool read_number(const std::string& value, T max, T& out) {
  T n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n > max) return false;
  out = n;
  return true;
}

// A claim whose number fields are not numbers that fit their kinds is damaged: none.
std::optional<Claim> read_claim(const std::string& common) {
  auto text = read_regular_file(common + "/" + claim_name, small_file, Links::refuse);
  if (!text) return std::nullopt;
  constexpr auto any_ms = std::numeric_limits<std::uint64_t>::max();
  constexpr auto any_ticks = std::numeric_limits<unsigned long long>::max();
  constexpr auto pid_max = std::numeric_limits<int>::max();
  Claim c;
  bool whole = true;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "terminal") c.terminal_key = value;
    if (key == "done") c.done_file = value;
    // a negative id would name a process group
    if (key == "started_at_ms") whole = whole && read_number(value, any_ms, c.started_at_ms);
    if (key == "pid") whole = whole && read_number(value, pid_max, c.pid) && c.pid >= 0;
    if (key == "ticks") whole = whole && read_number(value, any_ticks, c.ticks);
    if (key == "owner_pid") whole = whole && read_number(value, pid_max, c.owner_pid) && c.owner_pid >= 0;
    if (key == "owner_ticks") whole = whole && read_number(value, any_ticks, c.owner_ticks);
  }
  if (!whole) return std::nullopt;
  return c;
}

Result<std::nullptr_t> write_claim(const std::string& common, const Claim& c) {
  std::ostringstream out;
  out << "terminal=" << c.terminal_key << "\ndone=" << c.done_file << "\nstarted_at_ms=" << c.started_at_ms
      << "\npid=" << c.pid << "\nticks=" << c.ticks << "\nowner_pid=" << c.owner_pid
      << "\nowner_ticks=" << c.owner_ticks << "\n";
  return replace_file(common + "/" + claim_name, out.str());
}

void clear_claim(const std::string& common) {
  std::error_code ec;
  fs::remove(common + "/" + claim_name, ec);
}

bool process_is(int pid, unsigned long long ticks) {
  return pid > 0 && platform::process_running(pid) && platform::process_start_ticks(pid).value_or(0) == ticks;
}

// A run ends when its done file names it, or its terminal is gone; one still starting ends when
// the program that claimed it is gone.
bool done_by(const std::string& common, const Claim& c) {
  return read_run_result(common + "/" + c.done_file, c.started_at_ms).has_value();
}

bool has_ended(const std::string& common, const Claim& c) {
  if (done_by(common, c)) return true;
  if (c.pid == 0) return !process_is(c.owner_pid, c.owner_ticks);
  return !process_is(c.pid, c.ticks);
}

void end_run_terminal(const Claim& c, const std::string& terminal_exe) {
  auto terminals = terminal_processes_of(terminal_exe);
  if (!terminals.ok() ||
      std::find(terminals.value().begin(), terminals.value().end(), c.pid) == terminals.value().end())
    return;
  if (!process_is(c.pid, c.ticks) || platform::end_process(c.pid) != 0) return;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (platform::process_running(c.pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A run that exited unfinished, as a line of the unfinished runs' file: run, done file, terminal.
std::string unfinished_line(const Claim& c) {
  return std::to_string(c.started_at_ms) + "\t" + c.done_file + "\t" + c.terminal_key;
}

std::vector<std::string> unfinished_lines(const std::string& common) {
  std::vector<std::string> lines;
  auto text = read_regular_file(common + "/" + unfinished_name, small_file, Links::refuse);
  if (!text) return lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Keeps the end of a claimed run whose terminal exited without its done file, so that its wait
// still learns it once a later run has replaced the claim; the newest ones only.
void keep_unfinished(const std::string& common, const Claim& c) {
  auto lines = unfinished_lines(common);
  lines.push_back(unfinished_line(c));
  if (lines.size() > kept_unfinished) lines.erase(lines.begin(), lines.end() - kept_unfinished);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  (void)replace_file(common + "/" + unfinished_name, text);
}

std::optional<std::string> list_owner(const std::string& common) {
  auto text = read_regular_file(common + "/" + owner_name, small_file, Links::refuse);
  if (!text) return std::nullopt;
  return text->substr(0, text->find('\n'));
}

}  // namespace

Result<std::uint64_t> claim_common_dir(const std::string& common, const std::string& terminal_exe,
                                       const RunEnd& end, std::uint64_t started_at_ms) {
  std::string terminal = terminal_key_of(terminal_exe);
  std::lock_guard guard(claims_lock());
  FolderLock folder(common);
  if (!folder.held()) {
    return Error{"cannot claim the common folder " + common + ": " + platform::os_error_text(errno)};
  }
  auto claim = read_claim(common);
  if (claim && !has_ended(common, *claim)) {
    bool same = claim->terminal_key == terminal;
    return Error{
        "another script run of " + std::string(same ? "this terminal" : "a terminal of this Wine prefix") +
        " still uses the common folder " + common + "; wait until it has finished or close that terminal"};
  }
  if (claim && claim->pid > 0 && !done_by(common, *claim)) keep_unfinished(common, *claim);
  // The terminal of the run before, done but still closing, is that run's: ended by its pid and
  // start time, never by its executable.
  if (claim && claim->terminal_key == terminal && done_by(common, *claim))
    end_run_terminal(*claim, terminal_exe);
  std::uint64_t run =
      claim && claim->started_at_ms >= started_at_ms ? claim->started_at_ms + 1 : started_at_ms;
  int self = static_cast<int>(::getpid());
  auto written = write_claim(common, Claim{terminal, end.done_file, run, 0, 0, self,
                                           platform::process_start_ticks(self).value_or(0)});
  if (!written.ok()) return Error{"cannot claim the common folder " + common + ": " + written.error()};
  if (end.writes_symbol_list) {
    auto owner = list_owner(common);
    if (owner && *owner != terminal) keep_list_of(common, *owner);
    (void)replace_file(common + "/" + owner_name, terminal + "\n");
  }
  return run;
}

std::optional<std::string> run_in_flight_done_file(const std::string& common,
                                                   const std::string& terminal_exe) {
  auto claim = read_claim(common);
  if (!claim || claim->terminal_key != terminal_key_of(terminal_exe) || has_ended(common, *claim))
    return std::nullopt;
  return claim->done_file;
}

bool terminal_run_in_flight(const std::string& common, const std::string& terminal_exe) {
  return run_in_flight_done_file(common, terminal_exe).has_value();
}

void run_started(const std::string& common, int pid) {
  std::lock_guard guard(claims_lock());
  FolderLock folder(common);
  auto claim = read_claim(common);
  if (!claim || claim->owner_pid != static_cast<int>(::getpid())) return;
  if (pid == 0) return clear_claim(common);
  claim->pid = pid;
  claim->ticks = platform::process_start_ticks(pid).value_or(0);
  (void)write_claim(common, *claim);
}

bool run_exited_unfinished(const std::string& common, const std::string& done_file, std::uint64_t run,
                           const std::optional<std::string>& terminal_exe) {
  auto claim = read_claim(common);
  bool of_terminal = !claim || !terminal_exe || terminal_exe->empty() ||
                     claim->terminal_key == terminal_key_of(*terminal_exe);
  if (claim && of_terminal && claim->done_file == done_file && (run == 0 || claim->started_at_ms == run))
    return claim->pid > 0 && has_ended(common, *claim) && !done_by(common, *claim);
  // a named run that a later claim has replaced
  if (run == 0 || read_run_result(common + "/" + done_file, run)) return false;
  for (const auto& line : unfinished_lines(common)) {
    std::istringstream fields(line);
    std::string name, done, key;
    if (!std::getline(fields, name, '\t') || !std::getline(fields, done, '\t') || !std::getline(fields, key))
      continue;
    if (name != std::to_string(run) || done != done_file) continue;
    if (!terminal_exe || terminal_exe->empty() || key == terminal_key_of(*terminal_exe)) return true;
  }
  return false;
}

std::optional<std::string> run_closing_done_file(const std::string& common, const std::string& terminal_exe,
                                                 int pid) {
  auto claim = read_claim(common);
  if (!claim || claim->terminal_key != terminal_key_of(terminal_exe) || claim->pid != pid ||
      !process_is(claim->pid, claim->ticks) || !done_by(common, *claim))
    return std::nullopt;
  return claim->done_file;
}

bool claimed_terminal_process(const std::string& common, const std::string& terminal_exe, int pid) {
  auto claim = read_claim(common);
  return claim && claim->terminal_key == terminal_key_of(terminal_exe) && claim->pid == pid &&
         process_is(claim->pid, claim->ticks);
}

std::optional<std::uint64_t> run_name(std::string_view done_text) {
  std::string_view text = without_utf8_bom(done_text);
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with("run=")) return std::nullopt;
  line.remove_prefix(4);
  std::uint64_t run = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), run);
  if (ec != std::errc() || end != line.data() + line.size() || line.empty()) return std::nullopt;
  return run;
}

std::optional<std::string_view> own_run_result(std::string_view done_text, std::uint64_t run) {
  std::string_view text = without_utf8_bom(done_text);
  if (!text.starts_with("run=")) {
    if (run == 0) return done_text;
    return std::nullopt;
  }
  if (run != 0 && run_name(text) != run) return std::nullopt;
  std::size_t lf = text.find('\n');
  return lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
}

std::optional<std::string> read_run_result(const std::string& path, std::uint64_t run) {
  auto text = read_regular_file(path, small_file, Links::refuse);
  if (!text) return std::nullopt;
  auto result = own_run_result(*text, run);
  if (!result) return std::nullopt;
  return std::string(*result);
}

bool symbol_list_is_of(const std::string& common, const std::string& terminal_exe) {
  auto owner = list_owner(common);
  return !owner || *owner == terminal_key_of(terminal_exe);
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
