#include "symbols/known_symbol.h"

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "symbols/file_safe_name.h"
#include "symbols/symbol_list.h"
#include "terminal/common_folder.h"

namespace lrv::symbols {

std::optional<std::string> known_symbol_path(std::string_view server,
                                             const std::optional<std::string>& terminal_exe) {
  auto common = chosen_common_dir(terminal_exe);
  if (!common.ok() || !common.value()) return std::nullopt;
  return *common.value() + "/lrv_known_" + file_safe_name(trim_white_space(server)) + ".txt";
}

std::optional<std::string> read_known_symbol(std::string_view server,
                                             const std::optional<std::string>& terminal_exe) {
  if (trim_white_space(server).empty()) return std::nullopt;
  auto path = known_symbol_path(server, terminal_exe);
  if (!path) return std::nullopt;
  auto bytes = read_regular_file(*path, small_file_size, Links::refuse);
  if (!bytes || utf8_lossy(*bytes) != *bytes) return std::nullopt;
  std::string symbol = trim_white_space(*bytes);
  if (!is_valid_known_symbol(symbol)) return std::nullopt;
  return symbol;
}

void write_known_symbol(std::string_view server, std::string_view symbol,
                        const std::optional<std::string>& terminal_exe) {
  std::string trimmed_server = trim_white_space(server);
  std::string trimmed_symbol = trim_white_space(symbol);
  if (trimmed_server.empty() || trimmed_symbol.empty()) return;
  auto path = known_symbol_path(trimmed_server, terminal_exe);
  if (!path) return;
  replace_file(*path, trimmed_symbol);
}

bool has_known_symbol(const std::string& server, const std::optional<std::string>& terminal_exe) {
  return read_known_symbol(server, terminal_exe).has_value();
}

}  // namespace lrv::symbols
