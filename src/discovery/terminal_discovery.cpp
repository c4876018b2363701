#include "discovery/terminal_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "discovery/folder_listing.h"
#include "discovery/wine_paths.h"
#include "lib/common_folder.h"
#include "lib/text_codec.h"
#include "lib/text_files.h"

namespace lrv::discovery {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::optional<std::string> appdata() {
  const char* value = std::getenv("APPDATA");
  if (!value) return std::nullopt;
  std::string text = value;
  if (utf8_lossy(text) != text) return std::nullopt;
  return text;
}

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

TerminalInstance instance_of(const fs::path& dir) {
  TerminalInstance t;
  t.platform = is_folder(dir / "MQL5") ? "mt5" : is_folder(dir / "MQL4") ? "mt4" : "unknown";
  t.install_dir = read_utf16_text((dir / "origin.txt").native(), small_file_size, Links::refuse);
  if (t.install_dir) {
    t.terminal_exe = terminal_exe_of(*t.install_dir, dir);
    t.broker_hint = broker_hint_of(*t.install_dir);
  }
  t.installed = t.terminal_exe.has_value();
  t.has_tester = t.platform == "mt5" && is_folder(dir / "Tester");
  t.data_dir = path_text(dir);
  return t;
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
  auto base = appdata();
  if (!base) return result;
  fs::path root = fs::path(*base) / "MetaQuotes" / "Terminal";
  result.common_files = common_files_dir();
  for (const auto& entry : sorted_entries(root)) {
    std::error_code ec;
    if (!entry.is_directory(ec)) continue;
    std::string name = path_text(entry.path().filename());
    if (name == "Common" || name == "Community") continue;
    if (!is_file(entry.path() / "origin.txt")) continue;
    result.instances.push_back(instance_of(entry.path()));
  }
  std::stable_sort(result.instances.begin(), result.instances.end(), [](const auto& a, const auto& b) {
    auto key = [](const TerminalInstance& t) { return std::pair(t.platform != "mt5", !t.installed); };
    return key(a) < key(b);
  });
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
