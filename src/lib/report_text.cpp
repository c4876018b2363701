#include "lib/report_text.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <utility>

#include "lib/text_codec.h"

namespace lrv {

namespace {

enum class Charset { unknown, utf8, utf16le, utf16be, windows1251 };

// windows-1251 from 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr std::array<char16_t, 64> cp1251_high = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// The declaration is looked for this far into the file.
constexpr std::size_t sniff_bytes = 64 * 1024;

std::string windows1251_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else if (b < 0xC0) {
      append_utf8(out, cp1251_high[b - 0x80]);
    } else {
      append_utf8(out, 0x0410 + (b - 0xC0));
    }
  }
  return out;
}

std::string swapped_pairs(std::string_view bytes) {
  std::string out(bytes.substr(0, bytes.size() & ~std::size_t{1}));
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

Charset charset_of_label(std::string_view label) {
  if (label == "utf-8" || label == "utf8") return Charset::utf8;
  if (label == "utf-16" || label == "utf-16le") return Charset::utf16le;
  if (label == "utf-16be") return Charset::utf16be;
  if (label == "windows-1251" || label == "cp1251" || label == "x-cp1251") return Charset::windows1251;
  return Charset::unknown;
}

// The first "charset=" of the file's start, read with NUL bytes left out so that a UTF-16 file
// without a mark declares itself as well; whether NULs were seen comes with it.
Charset declared_charset(std::string_view bytes, bool& had_nul) {
  std::string head;
  had_nul = false;
  for (char c : bytes.substr(0, sniff_bytes)) {
    if (c == '\0') {
      had_nul = true;
    } else {
      head.push_back(lower_ascii(c));
    }
  }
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

}  // namespace

std::optional<std::string> decode_report_text(std::string_view bytes) {
  std::optional<std::string> text;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    text = utf8_lossy(bytes.substr(3));
  } else if (bytes.starts_with("\xFF\xFE")) {
    text = decode_utf16le(bytes.substr(2));
  } else if (bytes.starts_with("\xFE\xFF")) {
    text = decode_utf16le(swapped_pairs(bytes.substr(2)));
  } else {
    bool had_nul = false;
    Charset declared = declared_charset(bytes, had_nul);
    // a UTF-16 declaration in a file without NUL bytes was written by a converter that kept it
    if (!had_nul && (declared == Charset::utf16le || declared == Charset::utf16be)) declared = Charset::utf8;
    switch (declared) {
      case Charset::utf16le:
        text = decode_utf16le(bytes);
        break;
      case Charset::utf16be:
        text = decode_utf16le(swapped_pairs(bytes));
        break;
      case Charset::windows1251:
        text = windows1251_text(bytes);
        break;
      default:
        text = utf8_lossy(bytes);
    }
  }
  if (!text) return std::nullopt;
  return trim_white_space(*text);
}

}  // namespace lrv
