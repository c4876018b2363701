#include "terminal/common_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/io_error.h"
#include "platform/wine_prefix.h"
#include "terminal/terminal_roots.h"

namespace lrv {

namespace {

constexpr const char* common_tail = "MetaQuotes/Terminal/Common/Files";

std::string common_under(std::string base) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base + common_tail;
}

// The roaming folder's common folder when it exists as a folder.
std::optional<std::string> common_in(const std::string& base) {
  std::string dir = common_under(base);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return dir;
}

std::optional<std::string> prefix_of(const std::string& terminal_exe, const std::string& data_dir) {
  if (auto prefix = platform::prefix_holding(data_dir)) return prefix;
  return platform::prefix_holding(terminal_exe);
}

struct Candidate {
  std::string prefix;
  std::string common;
};

// Every prefix's existing common folder, each folder once.
std::vector<Candidate> prefix_commons() {
  std::vector<Candidate> out;
  for (const auto& prefix : wine_prefixes()) {
    auto roaming = prefix_roaming_folder(prefix);
    auto common = roaming ? common_in(*roaming) : std::nullopt;
    if (!common) continue;
    bool known = false;
    for (const auto& c : out) {
      std::error_code ec;
      known = known || std::filesystem::equivalent(c.common, *common, ec);
    }
    if (!known) out.push_back({prefix, *common});
  }
  return out;
}

}  // namespace

std::optional<std::string> common_files_dir() {
  for (const auto& roaming : terminal_roaming_folders()) {
    if (auto dir = common_in(roaming)) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> common_files_dir_of(const std::string& terminal_exe, const std::string& data_dir) {
  if (std::getenv("APPDATA")) return common_files_dir();
  if (auto prefix = prefix_of(terminal_exe, data_dir)) {
    auto roaming = prefix_roaming_folder(*prefix);
    return roaming ? common_in(*roaming) : std::nullopt;
  }
  auto all = prefix_commons();
  if (all.size() == 1) return all.front().common;
  return std::nullopt;
}

Result<std::optional<std::string>> make_common_files_dir_of(const std::string& terminal_exe,
                                                            const std::string& data_dir) {
  auto prefix = std::getenv("APPDATA") ? std::nullopt : prefix_of(terminal_exe, data_dir);
  if (!prefix) return common_files_dir_of(terminal_exe, data_dir);
  std::string dir = common_under(prefix_roaming_path(*prefix));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error{platform::io_error_text(ec)};
  return common_in(prefix_roaming_path(*prefix));
}

Result<std::optional<std::string>> chosen_common_dir(const std::optional<std::string>& terminal_exe) {
  if (terminal_exe && !terminal_exe->empty()) return common_files_dir_of(*terminal_exe);
  if (std::getenv("APPDATA")) return common_files_dir();
  auto all = prefix_commons();
  if (all.size() <= 1) return all.empty() ? std::nullopt : std::optional(all.front().common);
  std::string names;
  for (const auto& c : all) names += (names.empty() ? "" : ", ") + c.prefix;
  return Error{"no terminal chosen: the common folder could be that of the Wine prefix " + names +
               "; choose a terminal"};
}

std::optional<std::string> unchosen_terminal_error(const std::optional<std::string>& terminal_exe) {
  auto chosen = chosen_common_dir(terminal_exe);
  if (chosen.ok()) return std::nullopt;
  return chosen.error();
}

Result<std::optional<std::string>> chosen_lrv_dir(const std::optional<std::string>& terminal_exe) {
  auto common = chosen_common_dir(terminal_exe);
  if (!common.ok() || !common.value()) return common;
  return std::optional(*common.value() + "/LRV");
}

}  // namespace lrv
