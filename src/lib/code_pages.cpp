#include "lib/code_pages.h"

#include <array>
#include <cstddef>

#include "lib/text_codec.h"

namespace lrv {

namespace {

// windows-1251 from 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr std::array<char16_t, 64> cp1251_high = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// windows-1252 from 0x80 to 0x9F; 0xA0 to 0xFF are the code points of the same value.
constexpr std::array<char16_t, 32> cp1252_c1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool ascii_letter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The windows-1251 letters above 0x7F: А to я, Ё and ё.
bool high_letter(unsigned char b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }

// Each byte below 0x80 as itself, each other one as the code point `high` gives it, in UTF-8.
template <typename High>
std::string single_byte_text(std::string_view bytes, High high) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      append_utf8(out, high(b));
    }
  }
  return out;
}

}  // namespace

std::string windows1251_text(std::string_view bytes) {
  return single_byte_text(bytes, [](unsigned char b) -> char32_t {
    return b < 0xC0 ? cp1251_high[b - 0x80] : 0x0410 + (b - 0xC0);
  });
}

std::string windows1252_text(std::string_view bytes) {
  return single_byte_text(bytes,
                          [](unsigned char b) -> char32_t { return b < 0xA0 ? cp1252_c1[b - 0x80] : b; });
}

bool cyrillic_dominates(std::string_view bytes) {
  std::size_t alone = 0;
  std::size_t mixed = 0;
  std::size_t high = 0;
  bool ascii = false;
  auto end_word = [&] {
    if (ascii) {
      mixed += high;
    } else if (high > 1) {
      alone += high;
    }
    high = 0;
    ascii = false;
  };
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (high_letter(b)) {
      ++high;
    } else if (ascii_letter(b)) {
      ascii = true;
    } else {
      end_word();
    }
  }
  end_word();
  return alone > mixed;
}

}  // namespace lrv
