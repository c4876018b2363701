#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace lrv {

// Whether a reader takes a file through a link in its own name. A file whose place is fixed (an
// exchange file, a log, a terminal's own file) is read with `refuse`.
enum class Links { follow, refuse };

// Sizes that readers of outside files keep to.
inline constexpr std::size_t small_file_size = std::size_t{64} << 10;
inline constexpr std::size_t text_file_size = std::size_t{16} << 20;

// A file read as UTF-16LE (no byte-order mark needed; every leading U+FEFF is
// dropped), trimmed. None when it cannot be read as read_regular_file reads it
// or is not valid UTF-16.
std::optional<std::string> read_utf16_text(const std::string& path, std::size_t max_size,
                                           Links links = Links::follow);

// A file read as UTF-16LE when it begins with FF FE, else as UTF-8 with
// invalid bytes replaced, trimmed. None when it cannot be read as
// read_regular_file reads it or is marked UTF-16LE and is not valid UTF-16.
std::optional<std::string> read_text_auto(const std::string& path, std::size_t max_size,
                                          Links links = Links::follow);

// Writes FF FE and the text as UTF-16LE, replacing the file's whole content.
// The folder must exist. Fails with the system's error text.
Result<std::nullptr_t> write_text_utf16le(const std::string& path, std::string_view text);

// Replaces the file's content with `bytes`: writes a new file beside it and
// renames it into place, so a failed write leaves the old file as it was.
Result<std::nullptr_t> replace_file(const std::string& path, std::string_view bytes);

// All bytes of a regular file (not a folder, FIFO or device) of at most
// `max_size` bytes, opened without waiting; none for any other file, a larger
// one, or one that cannot be read.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_size,
                                             Links links = Links::follow);

// A descriptor of a regular file, opened without waiting (a FIFO without a writer is refused, not
// waited for), with its size; -1 when it cannot be opened (errno tells why) or is no regular file
// (errno 0). The caller closes it.
int open_regular_file(const std::string& path, Links links, std::uint64_t& size);

// The first bytes of a regular file, at most `max_size` of them, opened as read_regular_file opens
// it; none when it cannot be read.
std::optional<std::string> read_file_head(const std::string& path, std::size_t max_size,
                                          Links links = Links::follow);

// The end of a regular file: the bytes from `from` on (from the start when the
// file is now shorter than that), at most the last `max_size` of them. `start`
// is the offset of the first byte; `cut` tells that bytes after `from` were left out.
struct FileTail {
  std::string bytes;
  std::uint64_t start = 0;
  bool cut = false;
};
std::optional<FileTail> read_file_tail(const std::string& path, std::uint64_t from, std::size_t max_size,
                                       Links links = Links::follow);

// The end of a UTF-16LE file (read_file_tail) as read_utf16_text reads a
// whole file, the partial first line of a cut end left out.
std::optional<std::string> read_utf16_tail(const std::string& path, std::uint64_t from, std::size_t max_size,
                                           Links links = Links::follow);

// UTF-16LE bytes as read_utf16_text reads a file's.
std::optional<std::string> decode_utf16_text(std::string_view bytes);

// The bytes as read_text_auto reads a file's.
std::optional<std::string> decode_text_auto(std::string_view bytes);

}  // namespace lrv
