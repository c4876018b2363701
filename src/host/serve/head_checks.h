#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace lrv::host {

// Whether a head the server library has read in place holds a byte it did
// not hand over: the library ends each part (method, target, version, header
// names and values) at a NUL and drops the rest of the line, so a NUL sent in
// a part leaves bytes outside every part. Outside the parts a head holds only
// the library's separators (NULs where it cut), blanks and tabs. `head` is the
// head's bytes as they stand after reading; each part views into it.
bool bytes_outside_parts(std::string_view head, const std::vector<std::string_view>& parts);

// What the bytes a connection has sent so far make of its head, read as sent,
// before the server library cuts it up. Blank lines before the request line
// are skipped, as the library skips them; a line ends at LF (a CR before it
// belongs to the line end), the head at its first empty line. A lone CR ends
// no line here; a head the library reads longer than this is refused.
struct PeekedHead {
  enum class Verdict { incomplete, whole, holds_nul } verdict = Verdict::incomplete;
  std::size_t skipped = 0;  // the blank lines before the request line
  std::size_t size = 0;     // the head from its request line through the empty line
};
PeekedHead peek_head(std::string_view sent);

// A Content-Length value: none when it is not one plain number.
std::optional<std::size_t> content_length_value(std::string_view text);

}  // namespace lrv::host
