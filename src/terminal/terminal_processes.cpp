#include "terminal/terminal_processes.h"

#include <locale.h>

#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <vector>

#include "lib/text_codec.h"
#include "platform/process.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "terminal/terminal_holder.h"

namespace lrv {

namespace {

locale_t utf8_ctype() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t loc = utf8_ctype();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

std::string lower_case(const std::string& text) {
  std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    auto b = static_cast<unsigned char>(valid[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += static_cast<std::size_t>(len);
    if (c == 0x130) {
      out += "i\xCC\x87";
    } else {
      append_utf8(out, lower(c));
    }
  }
  return out;
}

// The key of a program's file with its links resolved (a prefix that is a
// link, a drive of dosdevices), so both sides of a comparison name one file alike.
std::string resolved_key(const std::string& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return terminal_path_key(ec || !path.starts_with('/') ? path : resolved.string());
}

std::vector<int> terminals_of(const std::string& key, const std::vector<platform::ProcessEntry>& processes) {
  std::vector<int> pids;
  for (const auto& p : processes) {
    if (is_terminal_program(p.path) && resolved_key(p.path) == key) pids.push_back(p.pid);
  }
  return pids;
}

}  // namespace

std::string terminal_path_key(const std::string& path) {
  std::string out = lower_case(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

bool is_terminal_program(const std::string& path) {
  std::string key = terminal_path_key(path);
  std::string name = key.substr(key.find_last_of('\\') + 1);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name == "terminal64" || name == "terminal";
}

Result<std::vector<int>> terminal_processes_of(const std::string& terminal_exe) {
  std::vector<platform::ProcessEntry> processes;
  if (int err = platform::list_processes(processes)) return Error{platform::os_error_text(err)};
  return terminals_of(resolved_key(terminal_exe), processes);
}

Result<bool> close_terminal_using(const std::string& terminal_exe, EndProcess end) {
  auto pids = terminal_processes_of(terminal_exe);
  if (!pids.ok()) return Error{pids.error()};
  bool all_ended = true;
  for (int pid : pids.value()) {
    int err = end(pid);
    if (err != 0 && err != ESRCH) all_ended = false;
  }
  return !pids.value().empty() && all_ended;
}

Result<bool> close_terminal(const std::string& terminal_exe) {
  return close_terminal_using(terminal_exe, platform::end_process);
}

Result<bool> close_script_terminal_using(const std::string& terminal_exe, int pid, EndProcess end) {
  auto common = common_files_dir_of(terminal_exe);
  if (pid <= 0 || !common || !claimed_terminal_process(*common, terminal_exe, pid)) return false;
  int err = end(pid);
  if (err != 0 && err != ESRCH) return Error{platform::os_error_text(err)};
  return err == 0;
}

Result<bool> close_script_terminal(const std::string& terminal_exe, int pid) {
  return close_script_terminal_using(terminal_exe, pid, platform::end_process);
}

Result<bool> close_terminal_command(const std::string& terminal_exe, const std::optional<std::int64_t>& pid) {
  if (!pid) {
    if (auto refused = close_refusal(terminal_holder(terminal_exe))) return Error{*refused};
    return close_terminal(terminal_exe);
  }
  if (*pid <= 0 || *pid > 0x7fffffff) return false;
  return close_script_terminal(terminal_exe, static_cast<int>(*pid));
}

}  // namespace lrv
