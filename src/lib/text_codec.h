#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv {

// Bytes as UTF-8, each invalid sequence (a maximal bad subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are valid UTF-8; a sequence cut short by the end of the bytes is allowed.
bool is_utf8(std::string_view bytes);

// The bytes without a leading UTF-8 byte-order mark (EF BB BF), as a script's UTF-8 file may begin.
std::string_view without_utf8_bom(std::string_view bytes);

// Bytes as UTF-16LE code units (an odd last byte is ignored), decoded strictly:
// none when a surrogate is unpaired.
std::optional<std::string> decode_utf16le(std::string_view bytes);

// A UTF-8 text as UTF-16LE bytes, without byte-order mark.
std::string encode_utf16le(std::string_view text);

// Whether the code point is Unicode White_Space.
bool is_white_space(char32_t c);

// The text without White_Space characters at either end.
std::string trim_white_space(std::string_view text);

// Appends the code point as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace lrv
