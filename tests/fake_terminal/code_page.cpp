#include "code_page.h"

#include <cstdint>

namespace lrv::fake {

CodePage source_code_page(std::string_view source) {
  bool any = false;
  for (size_t at = source.find("FileOpen("); at != std::string_view::npos;
       at = source.find("FileOpen(", at + 1)) {
    size_t end = source.find(';', at);
    if (source.substr(at, end - at).find("CP_UTF8") == std::string_view::npos) return CodePage::ansi;
    any = true;
  }
  return any ? CodePage::utf8 : CodePage::ansi;
}

std::string_view code_page_name(CodePage page) { return page == CodePage::utf8 ? "utf8" : "ansi"; }

CodePage code_page_named(std::string_view name) { return name == "ansi" ? CodePage::ansi : CodePage::utf8; }

std::string read_in_code_page(std::string_view bytes, CodePage page) {
  if (page == CodePage::utf8) return std::string(bytes);
  std::string text;
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string write_in_code_page(std::string_view text, CodePage page) {
  if (page == CodePage::utf8) return std::string(text);
  std::string bytes;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<std::uint8_t>(text[i]);
    size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (length == 1) {
      bytes += text[i];
    } else if (length == 2 && b <= 0xC3 && i + 1 < text.size()) {
      bytes += static_cast<char>(((b & 0x1F) << 6) | (static_cast<std::uint8_t>(text[i + 1]) & 0x3F));
    } else {
      bytes += '?';
    }
    i += length;
  }
  return bytes;
}

}  // namespace lrv::fake
