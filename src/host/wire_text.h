#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/answer.h"

namespace lrv::host {

// What the transports carry: a call's JSON text in, an answer's JSON text out.

// The deepest nesting of arrays and objects a call's JSON text may have: copying,
// writing out or binding a value walks it recursively.
inline constexpr std::size_t max_call_depth = 256;

// The largest answer a transport sends, as JSON text: room for the largest
// values the services answer (an HTTP body of 256 MiB as base64, an SQL result
// of 256 MiB), so that nothing larger is ever written out.
inline constexpr std::size_t max_answer_size = std::size_t{512} << 20;

// Whether no array or object of the text lies deeper than `limit` levels; the
// text need not be valid JSON.
bool nesting_within(std::string_view text, std::size_t limit);

// The refusal of a call text nested deeper than max_call_depth, or none.
std::optional<std::string> depth_refusal(std::string_view text);

// {"ok":true,"value":...} or {"ok":false,"error":"..."}; an answer whose text
// would pass `limit` bytes is sent as the failure "result too large".
std::string answer_text(const Answer& answer, std::size_t limit = max_answer_size);
// The same, made in the answer's own value text where it has one: no copy of it is made.
std::string answer_text(Answer&& answer, std::size_t limit = max_answer_size);

// Appends the escape of the control character at text[i] ("\n", "\r", "\t",
// "\0", "\u{1b}"; a C1 control, two bytes in UTF-8, as "\u{85}" with i moved to
// its second byte) and answers true; for any other character answers false.
bool append_control_escape(std::string& out, std::string_view text, std::size_t& i);

// The text with line breaks and other control characters escaped, so that it
// stays one line: "\n", "\r", "\t", "\0", "\u{1b}".
std::string one_line(std::string_view text);

}  // namespace lrv::host
