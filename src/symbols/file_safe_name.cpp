#include "symbols/file_safe_name.h"

namespace lrv::symbols {

std::string file_safe_name(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte of a character already replaced
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += keep ? static_cast<char>(c) : '_';
  }
  return out;
}

}  // namespace lrv::symbols
