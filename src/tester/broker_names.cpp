#include "tester/broker_names.h"

#include <string>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"

namespace lrv::tester {

namespace {

// Far more than any broker's list.
constexpr std::size_t list_size = std::size_t{32} << 20;

}  // namespace

bool listed_as_broker_symbol(std::string_view name, const std::string& terminal_exe,
                             const std::string& data_dir) {
  auto common = common_files_dir_of(terminal_exe, data_dir);
  if (!common || name.empty()) return false;
  auto list = terminal_symbol_list(*common, terminal_exe);
  if (!list) return false;
  auto bytes = read_regular_file(*list, list_size, Links::refuse);
  if (!bytes) return false;
  std::string_view text = without_utf8_bom(*bytes);
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    // "name;path;watch"
    size_t first = line.find(';');
    if (first == std::string_view::npos || line.substr(0, first) != name) continue;
    size_t second = line.find(';', first + 1);
    if (second == std::string_view::npos) continue;
    if (!line.substr(first + 1, second - first - 1).starts_with("Custom\\")) return true;
  }
  return false;
}

}  // namespace lrv::tester
