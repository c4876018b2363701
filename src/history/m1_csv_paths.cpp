#include "history/m1_csv_paths.h"

#include <system_error>

#include "history/m1_csv.h"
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

}  // namespace lrv::history
