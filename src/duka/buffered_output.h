#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lrv::duka {

// A file created (or truncated) for writing through an 8 KiB buffer. Errors
// are the operating system's text.
class BufferedOutput {
 public:
  static constexpr std::size_t buffer_size = 8192;

  BufferedOutput() = default;
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;
  ~BufferedOutput();

  std::optional<std::string> create(const std::filesystem::path& path);
  // Creates a file that must not exist yet, with the permission bits `mode` when given.
  std::optional<std::string> create_new(const std::filesystem::path& path, std::optional<unsigned> mode);
  std::optional<std::string> write(std::string_view bytes);
  // Writes what the buffer holds, syncs it to disk when asked, and closes the file.
  std::optional<std::string> finish(bool sync = false);
  // The open file's descriptor; -1 when none is open.
  int descriptor() const { return fd_; }

 private:
  std::optional<std::string> drain();

  int fd_ = -1;
  std::string buffer_;
};

}  // namespace lrv::duka
