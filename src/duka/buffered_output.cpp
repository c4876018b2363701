#include "duka/buffered_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io_error.h"

namespace lrv::duka {

BufferedOutput::~BufferedOutput() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> BufferedOutput::create(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return platform::last_io_error_text();
  buffer_.reserve(buffer_size);
  return std::nullopt;
}

std::optional<std::string> BufferedOutput::create_new(const std::filesystem::path& path,
                                                      std::optional<unsigned> mode) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) return platform::last_io_error_text();
  if (mode && ::fchmod(fd_, static_cast<mode_t>(*mode)) != 0) return platform::last_io_error_text();
  buffer_.reserve(buffer_size);
  return std::nullopt;
}

std::optional<std::string> BufferedOutput::drain() {
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return platform::last_io_error_text();
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return std::nullopt;
}

std::optional<std::string> BufferedOutput::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > buffer_size) {
    if (auto error = drain()) return error;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= buffer_size) return drain();
  return std::nullopt;
}

std::optional<std::string> BufferedOutput::finish(bool sync) {
  if (auto error = drain()) return error;
  if (sync && ::fsync(fd_) != 0) return platform::last_io_error_text();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return platform::last_io_error_text();
  return std::nullopt;
}

}  // namespace lrv::duka
