#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv {

// A report file's bytes as UTF-8 text, trimmed: decoded by its byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE); else as UTF-16 when its zero bytes fall on every other byte; else as UTF-8 when it is
// valid UTF-8; else by the charset its markup declares near the start (UTF-8 with invalid bytes
// replaced, windows-1251, windows-1252); else as windows-1251 when Cyrillic letters dominate, else
// windows-1252. None when it is marked or read as UTF-16 and is not valid UTF-16.
std::optional<std::string> decode_report_text(std::string_view bytes);

}  // namespace lrv
