#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace lrv::host {

// A head's parts as the server library hands them over, each viewing into the
// head it read in place.
struct HeadParts {
  std::string_view method;
  std::string_view target;  // the request line's target as sent, query included
  std::string_view version;
  std::vector<std::pair<std::string_view, std::string_view>> headers;  // name, value
};

// Whether a head the library has read in place is exactly its parts and the
// library's cuts, so that it held no NUL: the library ends each part at a NUL
// it writes over a separator (the blank after the method and before the
// version, each header's colon, each line's CR and LF, the query's "?", "&"
// and "="), and a NUL sent at a part's end shows as a cut too many. Lines end
// with CR LF and none is folded, as a browser sends them; another head counts
// as holding a NUL. `head` is the head's bytes as they stand after reading.
bool head_is_its_parts(std::string_view head, const HeadParts& parts);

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

// The parts of a whole head as peek_head found it (from its request line through the empty line):
// the request line's three words, and each header line's name and value without the blanks around
// it; none when a line has no such shape. Lines end at LF, a CR before it dropped.
std::optional<HeadParts> split_head(std::string_view head);

// A Content-Length value: none when it is not one plain number.
std::optional<std::size_t> content_length_value(std::string_view text);

}  // namespace lrv::host
