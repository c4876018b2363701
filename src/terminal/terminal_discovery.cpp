#include "terminal/terminal_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "platform/wine_prefix.h"
#include "terminal/common_folder.h"
#include "terminal/folder_listing.h"
#include "terminal/terminal_roots.h"
#include "terminal/wine_paths.h"

namespace lrv::discovery {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string join_file(const std::string& folder, std::string_view file) {
  if (!folder.empty() && is_separator(folder.back())) return folder + std::string(file);
  return folder + (folder.starts_with('/') ? "/" : "\\") + std::string(file);
}

// The executable of the install folder: terminal64.exe, else terminal.exe.
std::optional<std::string> terminal_exe_of(const std::string& install_dir, const fs::path& data_dir) {
  for (std::string_view name : {"terminal64.exe", "terminal.exe"}) {
    auto file = native_path_of(join_file(install_dir, name), data_dir);
    if (file && is_file(*file)) return path_text(*file);
  }
  return std::nullopt;
}

// A terminal run as "portable" keeps its data in its install folder: one
// that holds its own MQL5 (or MQL4) and Config folders.
bool is_portable_install(const fs::path& dir) {
  return (is_folder(dir / "MQL5") || is_folder(dir / "MQL4")) &&
         (is_folder(dir / "Config") || is_folder(dir / "config"));
}

void read_data_folder(TerminalInstance& t, const fs::path& dir) {
  t.platform = is_folder(dir / "MQL5") ? "mt5" : is_folder(dir / "MQL4") ? "mt4" : "unknown";
  t.installed = t.terminal_exe.has_value();
  t.has_tester = t.platform == "mt5" && is_folder(dir / "Tester");
  t.data_dir = path_text(dir);
}

TerminalInstance instance_of(const fs::path& dir) {
  TerminalInstance t;
  t.install_dir = read_utf16_text((dir / "origin.txt").native(), small_file_size, Links::refuse);
  if (t.install_dir) {
    t.terminal_exe = terminal_exe_of(*t.install_dir, dir);
    t.broker_hint = broker_hint_of(*t.install_dir);
  }
  fs::path install = t.terminal_exe ? fs::path(*t.terminal_exe).parent_path() : fs::path();
  read_data_folder(t, !install.empty() && is_portable_install(install) ? install : dir);
  return t;
}

// The portable terminals installed in a prefix's program folders.
void add_installed_portables(const std::string& prefix, std::vector<TerminalInstance>& out) {
  for (const char* programs : {"Program Files", "Program Files (x86)"}) {
    for (const auto& entry : sorted_entries(fs::path(prefix) / "drive_c" / programs)) {
      if (!is_folder(entry.path()) || !is_portable_install(entry.path())) continue;
      TerminalInstance t;
      for (const char* name : {"terminal64.exe", "terminal.exe"}) {
        if (is_file(entry.path() / name)) {
          t.terminal_exe = path_text(entry.path() / name);
          break;
        }
      }
      if (!t.terminal_exe) continue;
      t.install_dir = platform::windows_path_in_prefix(entry.path().string(), prefix);
      if (t.install_dir) t.broker_hint = broker_hint_of(*t.install_dir);
      read_data_folder(t, entry.path());
      out.push_back(std::move(t));
    }
  }
}

void add_unless_known(DiscoveryResult& result, TerminalInstance t) {
  for (const auto& known : result.instances) {
    std::error_code ec;
    if (known.data_dir == t.data_dir || fs::equivalent(known.data_dir, t.data_dir, ec)) return;
  }
  result.instances.push_back(std::move(t));
}

}  // namespace

std::optional<std::string> broker_hint_of(std::string_view dir) {
  if (dir.size() >= 2 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':') {
    dir.remove_prefix(2);
  } else if (dir.size() >= 2 && is_separator(dir[0]) && is_separator(dir[1])) {
    // \\server\share is the root of a network path.
    dir.remove_prefix(2);
    for (int part = 0; part < 2 && !dir.empty(); ++part) {
      auto sep = std::find_if(dir.begin(), dir.end(), is_separator);
      dir.remove_prefix(sep == dir.end() ? dir.size() : static_cast<std::size_t>(sep - dir.begin()) + 1);
    }
  }
  std::optional<std::string> last;
  while (!dir.empty()) {
    auto sep = std::find_if(dir.begin(), dir.end(), is_separator);
    std::string_view part = dir.substr(0, static_cast<std::size_t>(sep - dir.begin()));
    dir.remove_prefix(sep == dir.end() ? dir.size() : part.size() + 1);
    if (!part.empty() && part != ".") last = std::string(part);
  }
  if (last == "..") return std::nullopt;
  return last;
}

DiscoveryResult discover_mt5() {
  DiscoveryResult result;
  for (const auto& roaming : terminal_roaming_folders()) {
    fs::path root = fs::path(roaming) / "MetaQuotes" / "Terminal";
    for (const auto& entry : sorted_entries(root)) {
      std::error_code ec;
      if (!entry.is_directory(ec)) continue;
      std::string name = path_text(entry.path().filename());
      if (name == "Common" || name == "Community") continue;
      if (!is_file(entry.path() / "origin.txt")) continue;
      add_unless_known(result, instance_of(entry.path()));
    }
  }
  if (!std::getenv("APPDATA")) {
    std::vector<TerminalInstance> portables;
    for (const auto& prefix : wine_prefixes()) add_installed_portables(prefix, portables);
    for (auto& t : portables) add_unless_known(result, std::move(t));
  }
  std::stable_sort(result.instances.begin(), result.instances.end(), [](const auto& a, const auto& b) {
    auto key = [](const TerminalInstance& t) { return std::pair(t.platform != "mt5", !t.installed); };
    return key(a) < key(b);
  });
  const TerminalInstance* first = result.instances.empty() ? nullptr : &result.instances.front();
  result.common_files =
      first ? common_files_dir_of(first->terminal_exe.value_or(""), first->data_dir) : common_files_dir();
  return result;
}

std::optional<TerminalInstance> discovered_terminal(const std::string& terminal_exe) {
  if (terminal_exe.empty()) return std::nullopt;
  for (auto& t : discover_mt5().instances) {
    if (!t.terminal_exe) continue;
    std::error_code ec;
    if (*t.terminal_exe == terminal_exe || fs::equivalent(*t.terminal_exe, terminal_exe, ec)) return t;
  }
  return std::nullopt;
}

}  // namespace lrv::discovery
