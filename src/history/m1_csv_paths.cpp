#include "history/m1_csv_paths.h"

#include <system_error>

#include "duka/symbol_check.h"
#include "lib/own_folder.h"
#include "terminal/common_folder.h"

namespace lrv::history {

Result<std::filesystem::path> common_lrv_dir_for(const std::optional<std::string>& terminal_exe) {
  auto dir = lrv::chosen_lrv_dir(terminal_exe);
  if (!dir.ok()) return Error{dir.error()};
  if (!dir.value()) return Error{"Common\\Files not found"};
  std::error_code ignored;
  std::filesystem::create_directories(*dir.value(), ignored);
  return std::filesystem::path(*dir.value());
}

std::optional<std::filesystem::path> m1_csv_path(std::string_view symbol,
                                                 const std::optional<std::string>& terminal_exe) {
  auto dir = common_lrv_dir_for(terminal_exe);
  if (!dir.ok()) return std::nullopt;
  return dir.value() / m1_csv_name(symbol);
}

std::filesystem::path feed_m1_dir() {
  std::filesystem::path dir = std::filesystem::path(own_folder()) / "M1";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

Result<std::vector<M1CsvReader>> open_m1_readers(const std::vector<std::string>& symbols,
                                                 const M1Files& files) {
  for (const std::string& symbol : symbols) {
    if (auto bad = duka::check_feed_symbol(symbol)) return Error{*bad};
  }
  auto dir = files.from_cache ? Result<std::filesystem::path>(feed_m1_dir())
                              : common_lrv_dir_for(files.terminal_exe);
  if (!dir.ok()) return Error{dir.error()};
  std::vector<M1CsvReader> readers(symbols.size());
  for (size_t s = 0; s < symbols.size(); ++s) {
    std::string error;
    if (!read_m1_csv(dir.value() / m1_csv_name(symbols[s]), readers[s], error)) return Error{error};
  }
  return readers;
}

}  // namespace lrv::history
