#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace lrv {

// A file read as UTF-16LE (no byte-order mark needed; every leading U+FEFF is
// dropped), trimmed. None when it cannot be read or is not valid UTF-16.
std::optional<std::string> read_utf16_text(const std::string& path);

// A file read as UTF-16LE when it begins with FF FE, else as UTF-8 with
// invalid bytes replaced, trimmed. None when it cannot be read or is marked
// UTF-16LE and is not valid UTF-16.
std::optional<std::string> read_text_auto(const std::string& path);

// Writes FF FE and the text as UTF-16LE, replacing the file's whole content.
// The folder must exist. Fails with the system's error text.
Result<std::nullptr_t> write_text_utf16le(const std::string& path, std::string_view text);

// Replaces the file's content with `bytes`: writes a new file beside it and
// renames it into place, so a failed write leaves the old file as it was.
Result<std::nullptr_t> replace_file(const std::string& path, std::string_view bytes);

// All bytes of a file, or none when it cannot be read.
std::optional<std::string> read_file_bytes(const std::string& path);

// All bytes of a regular file (not a folder, FIFO or device) of at most
// `max_size` bytes; none for any other file or one that cannot be read.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_size);

// The bytes as read_text_auto reads a file's.
std::optional<std::string> decode_text_auto(std::string_view bytes);

}  // namespace lrv
