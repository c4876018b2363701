/*
 * Converts text between UTF-8 and UTF-16LE, and checks and trims it. One table of lead bytes
 * decides what valid UTF-8 is, both for the check and for the lossy repair. The code point readers
 * trust their input, so encoding and trimming first pass the text through the repair and then walk
 * the repaired copy. Decoding UTF-16 is strict instead: one bad surrogate fails the whole text.
 */
#include "lib/text_codec.h"

#include <cstdint>

namespace lrv {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one UTF-8 sequence at `i` of valid text; `i` moves past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte alone gives the length, which holds only for valid text: 0xE2 is below 0xF0, so
  // 3 bytes, and its low 4 bits begin the code point.
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<std::size_t>(len);
  return c;
}

// The code point that ends at `end` of valid text; `end` moves to its start.
char32_t previous_code_point(std::string_view s, std::size_t& end) {
  // Needs `end` above 0. Continuation bytes have the form 10xxxxxx, so stepping back over them
  // stops at the lead byte.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t i = start;
  char32_t c = next_code_point(s, i);
  end = start;
  return c;
}

// The length of the sequence a byte above 0x7F begins (0 when none) and the range of its second byte.
struct Lead {
  std::size_t len = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;

  // Only the second byte has a range that depends on the lead; later ones take 80 to BF.
  bool continues(std::size_t k, unsigned char c) const {
    return k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
  }
};

Lead lead_of(unsigned char b) {
  Lead lead;
  // C0 and C1 could only begin overlong forms of ASCII, so they begin nothing here.
  if (b >= 0xC2 && b <= 0xDF) {
    lead.len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    lead.len = 3;
    // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
    // encode a surrogate.
    if (b == 0xE0) lead.lo = 0xA0;
    if (b == 0xED) lead.hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    lead.len = 4;
    // After F0, a second byte below 90 would be an overlong form; after F4, one above 8F would
    // pass U+10FFFF.
    if (b == 0xF0) lead.lo = 0x90;
    if (b == 0xF4) lead.hi = 0x8F;
  }
  return lead;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string_view without_utf8_bom(std::string_view bytes) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  return bytes.starts_with(bom) ? bytes.substr(bom.size()) : bytes;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    Lead lead = lead_of(b);
    if (lead.len == 0) {
      append_utf8(out, replacement);
      ++i;
      continue;
    }
    // Counts the bytes that fit. In E2 82 41 the count stops at 2, so E2 82 becomes one U+FFFD and
    // 41 is read afresh as "A".
    std::size_t k = 1;
    for (; k < lead.len && i + k < s.size(); ++k) {
      if (!lead.continues(k, static_cast<unsigned char>(s[i + k]))) break;
    }
    if (k == lead.len) {
      out.append(s.substr(i, k));
    } else {
      append_utf8(out, replacement);
    }
    i += k;
  }
  return out;
}

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    Lead lead = lead_of(b);
    if (lead.len == 0) return false;
    for (std::size_t k = 1; k < lead.len; ++k) {
      // The bytes present have passed their checks by now: E2 82 at the end is accepted, while E2
      // 41 is not.
      if (i + k >= s.size()) return true;
      if (!lead.continues(k, static_cast<unsigned char>(s[i + k]))) return false;
    }
    i += lead.len;
  }
  return true;
}

std::optional<std::string> decode_utf16le(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char16_t {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                 (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  };
  for (std::size_t k = 0; k < units; ++k) {
    char16_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 >= units) return std::nullopt;
      char16_t low = unit(k + 1);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Each half carries 10 bits. D83D DE00 gives 0x3D << 10 = 0xF400 and 0x200, which with
      // 0x10000 make U+1F600.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
      // The low half is used up; without this step it would be read next as an unpaired surrogate.
      ++k;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::string encode_utf16le(std::string_view text) {
  // next_code_point needs valid text; the repair also rules out encoded surrogates, so each code
  // point fits one unit or a proper pair.
  std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size() * 2);
  auto put = [&](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  std::size_t i = 0;
  while (i < valid.size()) {
    char32_t c = next_code_point(valid, i);
    if (c >= 0x10000) {
      // The 20 bits left are split into halves: U+1F600 becomes 0xF600, then D83D and DE00.
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_white_space(std::string_view text) {
  std::string valid = utf8_lossy(text);
  // The view points into `valid`, which must outlive it; the result is copied out at the end.
  std::string_view s = valid;
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_code_point(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  // Stopping at `begin` keeps a text of white space alone from being walked twice and yields an
  // empty string.
  while (end > begin) {
    std::size_t prev = end;
    if (!is_white_space(previous_code_point(s, prev))) break;
    end = prev;
  }
  return std::string(s.substr(begin, end - begin));
}

}  // namespace lrv
