#include "symbols/terminal_symbol.h"

#include <filesystem>
#include <vector>

#include "symbols/symbol_list.h"
#include "terminal/any_case_names.h"
#include "terminal/folder_listing.h"

namespace lrv::symbols {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : discovery::sorted_entries(dir)) {
    if (discovery::is_folder(entry.path())) names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace

std::optional<std::string> terminal_list_symbol(const std::string& data_dir, const std::string& server) {
  fs::path bases = child_any_case(data_dir, "bases");
  std::vector<std::string> servers =
      server.empty() || server.find_first_of("/\\") != std::string::npos || server == ".."
          ? folder_names(bases)
          : std::vector{server};
  std::vector<std::string> symbols;
  for (const auto& s : servers) {
    for (auto& name : folder_names(child_any_case(bases / s, "history"))) {
      if (is_valid_known_symbol(name)) symbols.push_back(std::move(name));
    }
  }
  for (const auto& name : symbols) {
    if (name.starts_with("EURUSD")) return name;
  }
  if (symbols.empty()) return std::nullopt;
  return symbols.front();
}

}  // namespace lrv::symbols
