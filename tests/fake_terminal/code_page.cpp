#include "code_page.h"

#include <cstdint>

namespace lrv::fake {

namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_unit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

std::string read_utf16(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    append_utf8(text, unit);
  }
  return text;
}

std::string write_utf16(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<std::uint8_t>(text[i]);
    size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    }
    if (c >= 0x10000) {
      append_unit(bytes, 0xD800 + ((c - 0x10000) >> 10));
      append_unit(bytes, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      append_unit(bytes, c);
    }
    i += length;
  }
  return bytes;
}

}  // namespace

CodePage source_code_page(std::string_view source) {
  bool any = false;
  bool ansi = false;
  for (size_t at = source.find("FileOpen("); at != std::string_view::npos;
       at = source.find("FileOpen(", at + 1)) {
    std::string_view call = source.substr(at, source.find(';', at) - at);
    if (call.find("FILE_ANSI") == std::string_view::npos) return CodePage::utf16;
    if (call.find("CP_UTF8") == std::string_view::npos) ansi = true;
    any = true;
  }
  return any && !ansi ? CodePage::utf8 : CodePage::ansi;
}

std::string read_in_code_page(std::string_view bytes, CodePage page) {
  if (page == CodePage::utf8) return std::string(bytes);
  if (page == CodePage::utf16) return read_utf16(bytes);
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
  if (page == CodePage::utf16) return write_utf16(text);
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

std::string write_text_file(std::string_view text, CodePage page) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
    lines += text[i];
  }
  return write_in_code_page(lines, page);
}

}  // namespace lrv::fake
