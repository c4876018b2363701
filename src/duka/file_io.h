#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "duka/outcome.h"

namespace lrv::duka {

// The whole of a regular file, not read through a link at its name, or the operating system's error
// text (not_a_file_text for a folder, device, FIFO or socket).
Outcome<std::vector<unsigned char>> read_whole_file(const std::filesystem::path& path);

// The bytes of a regular file (as read_whole_file takes it), as many as its size says, into `buffer`, whose
// storage is kept from call to call (so reading many files allocates once): their number, or the operating
// system's error text.
Outcome<std::size_t> read_file_into(const std::filesystem::path& path, std::vector<unsigned char>& buffer);

// Writes the bytes to a new file beside `path` and renames it into place, so
// the path holds either its old contents or all of the new ones, the file and
// then its folder synced to the device. Creates the
// missing parent folders. Answers the operating system's error text.
std::optional<std::string> replace_file(const std::filesystem::path& path,
                                        const std::vector<unsigned char>& bytes);

// A failed write: the operating system's error text and its error number.
struct WriteFailure {
  std::string text;
  int code = 0;
};

// replace_file, answering the error number beside the text.
std::optional<WriteFailure> replace_file_reporting(const std::filesystem::path& path,
                                                   const std::vector<unsigned char>& bytes);

}  // namespace lrv::duka
