#include "lib/command_table.h"

namespace lrv {

const std::unordered_map<std::string_view, CommandBody>& command_table() {
  static const std::unordered_map<std::string_view, CommandBody> table = {};
  return table;
}

}  // namespace lrv
