#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv {

// A report file's bytes as UTF-8 text, trimmed: decoded by its byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE), else by the charset its markup declares near the start (UTF-8, UTF-16LE/BE,
// windows-1251), else as UTF-8 with invalid bytes replaced. None when it is marked or declared
// UTF-16 and is not valid UTF-16.
std::optional<std::string> decode_report_text(std::string_view bytes);

}  // namespace lrv
