/*
 * Starts, watches, lists and ends processes, running Windows programs through Wine. Both ways of
 * starting go through one spawn routine, which builds the command line and the environment and
 * sets up the child's descriptors; they differ in whether output is captured and whether the
 * caller waits. Failures are reported as errno values or as two codes of this module, which
 * os_error_text puts into words. What is known of other processes is read from /proc, where a
 * process may vanish between two reads, so a failed read counts as a process that is gone.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/wine_prefix.h"

extern char** environ;

namespace lrv::platform {

namespace {

std::string base_name(std::string_view path) {
  auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool wine_available() { return find_program("wine").has_value(); }

// With Wine found, the arguments become wine, the program, then spec.args; the program goes in its
// Windows form when the spec gives one. Otherwise the program itself is the first argument.
std::vector<std::string> command_line(const ProcessSpec& spec) {
  std::vector<std::string> argv;
  bool wine = false;
  if (is_windows_executable(spec.program)) {
    if (auto found = find_program("wine")) {
      argv.push_back(*found);
      wine = true;
    }
  }
  argv.push_back(wine && !spec.windows_program.empty() ? spec.windows_program : spec.program);
  argv.insert(argv.end(), spec.args.begin(), spec.args.end());
  return argv;
}

// Spawns with stdin from /dev/null, stdout to `out_fd` (or dropped, or ours
// for a window program) and no other descriptor of ours; in a session of its
// own when `own_session` is set, so that no signal to our group or our
// console's hangup reaches it.
int spawn(const ProcessSpec& spec, int out_fd, bool own_session, pid_t& pid) {
  // Checked before command_line, which would otherwise put the Windows program first and try to
  // run it directly.
  if (is_windows_executable(spec.program) && !wine_available()) return wine_missing;
  std::vector<std::string> argv_text = command_line(spec);
  std::vector<char*> argv;
  // The pointers refer into argv_text, which must stay unchanged until posix_spawn returns;
  // env_text likewise.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  // Returns before the spawn objects exist, so there is nothing to destroy.
  if (int err = environment_for(spec, environ, env_text)) return err;
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    // The actions run in the child in the order added: out_fd must be copied to 1 before the close
    // from 3 upward shuts it.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else if (!spec.window) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (!spec.window) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // posix_spawn does not search PATH, which is why command_line puts in the full path that
  // find_program gave for wine.
  int err = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

// Waits until the child ends and reaps it. A child killed by a signal gives 128 plus its number,
// so SIGKILL (9) gives 137; -1 means the wait itself failed.
int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The state letter of /proc/PID/stat ("R", "S", "Z", ...), or 0.
char process_state(int pid) {
  std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself hold spaces and parentheses, so the last ")" marks its end.
  // In "7 (a) b) S 1" the state is two characters after it.
  auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

// The WINEPREFIX in a process's environment, else wine's default.
std::string prefix_of_process(const std::string& proc_dir) {
  std::string env = read_proc_file(proc_dir + "/environ");
  for (std::size_t at = 0; at < env.size();) {
    // Entries are separated by NUL; the last one may lack it.
    auto end = env.find('\0', at);
    std::string_view entry = std::string_view(env).substr(at, end == std::string::npos ? env.npos : end - at);
    // "WINEPREFIX=" is 11 characters long, so an empty setting is passed over and the default
    // applies.
    if (entry.starts_with("WINEPREFIX=") && entry.size() > 11) return std::string(entry.substr(11));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return default_wine_prefix();
}

// The file a wine process runs: its Windows argv0 in the process's prefix; a
// relative one (started from its own folder) within its working folder.
std::string wine_program_path(const std::string& proc_dir, const std::string& argv0) {
  // `argv0` must not be empty, since its first character is read below; list_processes checks
  // that.
  if (auto file = path_in_prefix(argv0, prefix_of_process(proc_dir))) return *file;
  // A rooted or drive path cannot be joined to the working folder, so it is returned as it stands.
  if (argv0[0] == '/' || argv0[0] == '\\' || argv0.find(':') != std::string::npos) return argv0;
  char cwd[4096];
  ssize_t n = readlink((proc_dir + "/cwd").c_str(), cwd, sizeof cwd);
  // readlink adds no NUL and cuts silently; a full buffer may hold a cut path and is not used.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof cwd) return argv0;
  std::string path = std::string(cwd, static_cast<std::size_t>(n)) + "/" + argv0;
  // "bin\a.exe" started in /x becomes /x/bin/a.exe.
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool parse_pid(const char* name, int& pid) {
  if (!*name) return false;
  long v = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checked after each digit, so `v` stays far from overflow however long the name is. `pid` is
    // set only on success.
    if (v > 0x7fffffff) return false;
  }
  pid = static_cast<int>(v);
  return true;
}

bool has_non_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

bool reads_utf8(std::string_view locale) {
  std::string lower;
  for (char c : locale) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

bool utf8_locale_installed() {
  // Only tries whether the locale can be loaded; the locale of this process stays as it is.
  locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!loc) return false;
  freelocale(loc);
  return true;
}

}  // namespace

// Copies `base` into `out`, then adjusts it for a Windows program: the prefix is set when one is
// known, and the character set is changed only when a path or argument needs it. A program that is
// not a Windows one gets the variables unchanged.
int environment_for(const ProcessSpec& spec, char** base, std::vector<std::string>& out) {
  out.clear();
  std::optional<std::string> prefix;
  bool windows = is_windows_executable(spec.program);
  if (windows) prefix = spec.wine_prefix.empty() ? prefix_holding(spec.program) : spec.wine_prefix;
  std::map<std::string, std::string> locale_vars;
  for (char** e = base; e && *e; ++e) {
    std::string_view entry(*e);
    // The inherited entry is dropped because the chosen one is added below; two entries of one
    // name would leave the choice to the reader.
    if (prefix && entry.starts_with("WINEPREFIX=")) continue;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      std::string key = std::string(name) + "=";
      if (entry.starts_with(key)) locale_vars[name] = std::string(entry.substr(key.size()));
    }
    out.emplace_back(entry);
  }
  if (prefix) out.push_back("WINEPREFIX=" + *prefix);
  if (!windows) return 0;
  // Wine reads its command line in the locale's character set: a path with letters outside ASCII
  // reaches the program whole only under a UTF-8 one.
  bool non_ascii = has_non_ascii(spec.program) || has_non_ascii(spec.windows_program);
  for (const auto& a : spec.args) non_ascii = non_ascii || has_non_ascii(a);
  std::string ctype = "C";
  // The first non-empty one of LC_ALL, LC_CTYPE and LANG decides the character set, the order in
  // which the C library looks them up.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    auto found = locale_vars.find(name);
    if (found != locale_vars.end() && !found->second.empty()) {
      ctype = found->second;
      break;
    }
  }
  // Leaves the user's locale alone when plain ASCII is passed or the locale is already UTF-8.
  if (!non_ascii || reads_utf8(ctype)) return 0;
  if (!utf8_locale_installed()) return no_utf8_locale;
  // Only the character set changes: what LC_ALL set for the other categories, LANG keeps.
  std::string all = locale_vars.count("LC_ALL") ? locale_vars["LC_ALL"] : "";
  // LC_ALL overrides LC_CTYPE, so it has to go. LC_ALL=de_DE with LANG=C ends as LANG=de_DE and
  // LC_CTYPE=C.UTF-8.
  std::erase_if(out, [&](const std::string& e) {
    return e.starts_with("LC_ALL=") || e.starts_with("LC_CTYPE=") || (!all.empty() && e.starts_with("LANG="));
  });
  if (!all.empty()) out.push_back("LANG=" + all);
  out.push_back("LC_CTYPE=C.UTF-8");
  return 0;
}

std::string os_error_text(int err) {
  if (err == wine_missing)
    return "Wine is needed to run Windows programs: install wine and put it on the PATH";
  if (err == no_utf8_locale)
    return "Wine cannot read a path with letters outside ASCII under this locale, and no UTF-8 locale "
           "(C.UTF-8) is installed: install one, or set LANG to a UTF-8 locale";
  char buf[256];
  // This form of strerror_r returns the text, which need not be in `buf`.
  return strerror_r(err, buf, sizeof buf);
}

// Starts the program in a session of its own and does not wait for it. `pid` is set only on
// success.
int start_process(const ProcessSpec& spec, int& pid) {
  pid_t child = 0;
  int err = spawn(spec, -1, true, child);
  if (err != 0) return err;
  pid = child;
  // The thread reaps the child when it ends, so that it does not stay a zombie; its exit code is
  // dropped.
  std::thread([child] { wait_for(child); }).detach();
  return 0;
}

int run_process(const ProcessSpec& spec, bool capture, ProcessRun& run) {
  int fds[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of programs started elsewhere at the same time; the child gets
  // its end through the copy on descriptor 1.
  if (capture && pipe2(fds, O_CLOEXEC) != 0) return errno;
  pid_t child = 0;
  int err = spawn(spec, capture ? fds[1] : -1, false, child);
  // Our copy of the write end must be closed before reading, or the read would never see the end
  // of the output.
  if (capture) close(fds[1]);
  if (err != 0) {
    if (capture) close(fds[0]);
    return err;
  }
  run.output.clear();
  if (capture) {
    char buf[4096];
    // Reads before waiting: a child that fills the pipe would block, and waiting for it first
    // would then never finish. The loop ends when every holder of the write end has closed it,
    // which may include the child's own children.
    for (;;) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) {
        run.output.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(fds[0]);
  }
  run.exit_code = wait_for(child);
  return 0;
}

int list_processes(std::vector<ProcessEntry>& out) {
  out.clear();
  DIR* dir = opendir("/proc");
  if (!dir) return errno;
  while (dirent* entry = readdir(dir)) {
    int pid = 0;
    if (!parse_pid(entry->d_name, pid)) continue;
    std::string base = "/proc/" + std::string(entry->d_name);
    char link[4096];
    ssize_t n = readlink((base + "/exe").c_str(), link, sizeof link);
    // Skips processes whose program link cannot be read, such as kernel threads, and paths that
    // may have been cut.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) continue;
    char state = process_state(pid);
    // Zombies (Z) and dead processes (X) still have an entry but no longer run.
    if (state == 0 || state == 'Z' || state == 'X') continue;
    std::string path(link, static_cast<std::size_t>(n));
    // Under Wine the link names the loader, so the program comes from the first argument instead.
    // When that is empty, the loader's path stays.
    if (base_name(path).starts_with("wine")) {
      std::string cmdline = read_proc_file(base + "/cmdline");
      std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
      if (!argv0.empty()) path = wine_program_path(base, argv0);
    }
    out.push_back({pid, std::move(path)});
  }
  closedir(dir);
  return 0;
}

int end_process(int pid) {
  // kill() takes 0 and negative numbers as process groups, so they must not reach it.
  if (pid <= 0) return ESRCH;
  return kill(pid, SIGKILL) == 0 ? 0 : errno;
}

// Reads field 22 of the stat line, the start time in clock ticks since boot. Together with the pid
// it tells a process from a later one that was given the same number.
std::optional<unsigned long long> process_start_ticks(int pid) {
  std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Fields after the name start at field 3 (the state).
  for (int n = 3; n < 22; ++n) {
    if (!(fields >> field)) return std::nullopt;
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  return ticks;
}

bool process_running(int pid) {
  if (pid <= 0) return false;
  char state = process_state(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

std::optional<std::string> find_program(std::string_view name) {
  // A name with a slash is a path already and is returned without checking that it exists.
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty entry means the working folder: "/a::/b" tries /a, then ".", then /b.
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(name);
    struct stat st;
    // Folders usually pass the execute check too, so the file type is tested as well.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

bool is_windows_executable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[2] = {0, 0};
  in.read(head, 2);
  // Windows programs begin with "MZ". A file that is missing or shorter than two bytes counts as
  // not one.
  return in.gcount() == 2 && head[0] == 'M' && head[1] == 'Z';
}

bool runs_under_wine(const std::string& program) {
  return is_windows_executable(program) && wine_available();
}

// Looks for the prefix in the spec, then around the program, then in WINEPREFIX when that is
// absolute, and last takes the default.
std::string wine_prefix_for(const ProcessSpec& spec) {
  if (!spec.wine_prefix.empty()) return spec.wine_prefix;
  if (auto prefix = prefix_holding(spec.program)) return *prefix;
  const char* env = std::getenv("WINEPREFIX");
  return env && *env == '/' ? std::string(env) : default_wine_prefix();
}

std::optional<std::string> path_argument_for(const ProcessSpec& spec, const std::string& path) {
  // Relative paths, and paths for programs that do not run under Wine, pass unchanged; only
  // absolute ones are turned into a Windows path.
  if (path.empty() || path[0] != '/' || !runs_under_wine(spec.program)) return path;
  return windows_path_in_prefix(path, wine_prefix_for(spec));
}

// Reads until the end, since files in /proc report a size of 0. A failed open gives an empty
// string, and a failed read gives what came before it.
std::string read_proc_file(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace lrv::platform
