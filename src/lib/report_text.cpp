#include "lib/report_text.h"

#include <cctype>
#include <cstddef>
#include <utility>

#include "lib/code_pages.h"
#include "lib/text_codec.h"

namespace lrv {

namespace {

enum class Charset { unknown, utf8, windows1251, windows1252 };

enum class Utf16 { none, le, be };

// The declaration and the zero bytes are looked for this far into the file.
constexpr std::size_t sniff_bytes = 64 * 1024;

std::string swapped_pairs(std::string_view bytes) {
  std::string out(bytes.substr(0, bytes.size() & ~std::size_t{1}));
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

Charset charset_of_label(std::string_view label) {
  if (label == "utf-8" || label == "utf8") return Charset::utf8;
  if (label == "windows-1251" || label == "cp1251" || label == "x-cp1251") return Charset::windows1251;
  if (label == "windows-1252" || label == "cp1252" || label == "x-cp1252" || label == "iso-8859-1" ||
      label == "iso8859-1" || label == "latin1" || label == "us-ascii" || label == "ascii") {
    return Charset::windows1252;
  }
  return Charset::unknown;
}

// The first known "charset=" of the file's start.
Charset declared_charset(std::string_view bytes) {
  std::string head;
  for (char c : bytes.substr(0, sniff_bytes)) head.push_back(lower_ascii(c));
  constexpr std::string_view key = "charset=";
  for (std::size_t at = head.find(key); at != std::string::npos; at = head.find(key, at + 1)) {
    std::size_t p = at + key.size();
    while (p < head.size() && (head[p] == '"' || head[p] == '\'' || head[p] == ' ')) ++p;
    std::size_t end = p;
    while (end < head.size() &&
           (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_')) {
      ++end;
    }
    Charset found = charset_of_label(std::string_view(head).substr(p, end - p));
    if (found != Charset::unknown) return found;
  }
  return Charset::unknown;
}

// UTF-16 without a mark: the zero bytes of the file's start fall on every other byte, at least one
// in four bytes of that parity (the high bytes of markup), next to none on the other.
Utf16 unmarked_utf16(std::string_view bytes) {
  std::string_view head = bytes.substr(0, sniff_bytes);
  std::size_t zeros[2] = {0, 0};
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\0') ++zeros[i % 2];
  }
  std::size_t units = head.size() / 2;
  auto falls_on = [&](std::size_t parity) {
    return units > 0 && zeros[parity] * 4 >= units && zeros[1 - parity] * 8 <= zeros[parity];
  };
  if (falls_on(1)) return Utf16::le;
  if (falls_on(0)) return Utf16::be;
  return Utf16::none;
}

// By mark; else UTF-16 by its zero bytes; else UTF-8 when the bytes are valid UTF-8, whatever they
// declare; else the declared charset; else windows-1251 or windows-1252 by the letters.
std::optional<std::string> decoded(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16le(bytes.substr(2));
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16le(swapped_pairs(bytes.substr(2)));
  switch (unmarked_utf16(bytes)) {
    case Utf16::le:
      return decode_utf16le(bytes);
    case Utf16::be:
      return decode_utf16le(swapped_pairs(bytes));
    case Utf16::none:
      break;
  }
  if (is_utf8(bytes)) return utf8_lossy(bytes);
  switch (declared_charset(bytes)) {
    case Charset::utf8:
      return utf8_lossy(bytes);
    case Charset::windows1251:
      return windows1251_text(bytes);
    case Charset::windows1252:
      return windows1252_text(bytes);
    case Charset::unknown:
      break;
  }
  return cyrillic_dominates(bytes) ? windows1251_text(bytes) : windows1252_text(bytes);
}

}  // namespace

std::optional<std::string> decode_report_text(std::string_view bytes) {
  auto text = decoded(bytes);
  if (!text) return std::nullopt;
  return trim_white_space(*text);
}

}  // namespace lrv
