#include "duka/symbol_check.h"

namespace lrv::duka {

std::optional<std::string> check_feed_symbol(std::string_view symbol) {
  if (symbol.empty()) return "invalid symbol: empty";
  if (symbol == "." || symbol == "..") return "invalid symbol: \".\" and \"..\" are not names";
  for (char c : symbol) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':') return std::string("invalid symbol: contains \"") + c + "\"";
    if (u < 0x20 || u == 0x7f) return "invalid symbol: contains a control character";
  }
  return std::nullopt;
}

}  // namespace lrv::duka
