#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "duka/buffered_output.h"

namespace lrv::duka {

// A file written whole or not at all: the bytes go to a new file beside the
// path ("<name>.lrv-<hex>.tmp"), which replaces the path only once complete,
// so a failed or abandoned write leaves an earlier file of that name as it
// was and nothing beside it. The new file is locked while it is written: one
// that a killed process left behind is unlocked, and the next write to the
// path removes it. A path that names a device or a pipe is written directly,
// as nothing can take its place. Errors are the operating system's text.
class ReplacingOutput {
 public:
  ReplacingOutput() = default;
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;
  // Removes the new file unless it was put in place.
  ~ReplacingOutput();

  std::optional<std::string> create(const std::filesystem::path& path);
  std::optional<std::string> write(std::string_view bytes) { return out_.write(bytes); }
  // Writes what is buffered, syncs the new file and renames it over the path.
  std::optional<std::string> commit();

 private:
  BufferedOutput out_;
  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty when writing directly or once committed
};

}  // namespace lrv::duka
