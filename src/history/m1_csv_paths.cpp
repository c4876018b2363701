#include "history/m1_csv_paths.h"

#include <system_error>

#include "duka/symbol_check.h"
#include "lib/common_folder.h"

namespace lrv::history {

std::optional<std::filesystem::path> ensure_common_lrv_dir() {
  auto dir = lrv::common_lrv_dir();
  if (!dir) return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(*dir, ignored);
  return std::filesystem::path(*dir);
}

std::optional<std::filesystem::path> m1_csv_path(std::string_view symbol) {
  auto dir = ensure_common_lrv_dir();
  if (!dir) return std::nullopt;
  return *dir / m1_csv_name(symbol);
}

Result<std::vector<M1CsvReader>> open_m1_readers(const std::vector<std::string>& symbols) {
  for (const std::string& symbol : symbols) {
    if (auto bad = duka::check_feed_symbol(symbol)) return Error{*bad};
  }
  std::vector<M1CsvReader> readers(symbols.size());
  for (size_t s = 0; s < symbols.size(); ++s) {
    auto path = m1_csv_path(symbols[s]);
    if (!path) return Error{"Common\\Files not found"};
    std::string error;
    if (!read_m1_csv(*path, readers[s], error)) return Error{error};
  }
  return readers;
}

}  // namespace lrv::history
