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

// A Content-Length value: none when it is not one plain number.
std::optional<std::size_t> content_length_value(std::string_view text);

}  // namespace lrv::host
