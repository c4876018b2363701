#include "duka/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "duka/folder_listing.h"
#include "platform/io_error.h"
#include "platform/random_hex.h"

namespace lrv::duka {

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Opens a regular file to read, not through a link at its name and without waiting (so that a pipe
// is refused, not waited on); the operating system's text for anything else.
std::optional<std::string> open_cache_file(const std::filesystem::path& path, Descriptor& file,
                                           struct stat& info) {
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) return platform::last_io_error_text();
  if (S_ISREG(info.st_mode)) return std::nullopt;
  FolderEntry entry;
  entry.is_folder = S_ISDIR(info.st_mode);
  return not_a_file_text(entry);
}

}  // namespace

Outcome<std::vector<unsigned char>> read_whole_file(const std::filesystem::path& path) {
  Descriptor file;
  struct stat info {};
  if (auto error = open_cache_file(path, file, info))
    return Outcome<std::vector<unsigned char>>::fail(*error);
  std::vector<unsigned char> bytes;
  bytes.reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
  unsigned char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Outcome<std::vector<unsigned char>>::fail(platform::last_io_error_text());
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return {std::move(bytes), {}};
}

Outcome<std::size_t> read_file_into(const std::filesystem::path& path, std::vector<unsigned char>& buffer) {
  Descriptor file;
  struct stat info {};
  if (auto error = open_cache_file(path, file, info)) return Outcome<std::size_t>::fail(*error);
  const auto size = static_cast<std::size_t>(info.st_size);
  if (buffer.size() < size) buffer.resize(size);
  std::size_t used = 0;
  while (used < size) {
    const ssize_t n = ::read(file.fd, buffer.data() + used, size - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Outcome<std::size_t>::fail(platform::last_io_error_text());
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  return Outcome<std::size_t>::of(used);
}

std::optional<WriteFailure> replace_file_reporting(const std::filesystem::path& path,
                                                   const std::vector<unsigned char>& bytes) {
  const auto failure = [] {
    const int code = errno;
    return WriteFailure{platform::last_io_error_text(), code};
  };
  const auto parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      const bool os = ec.category() == std::system_category() || ec.category() == std::generic_category();
      return WriteFailure{platform::io_error_text(ec), os ? ec.value() : 0};
    }
  }
  std::string temp_name = ".";
  temp_name += path.filename().string();
  temp_name += '.';
  temp_name += platform::random_hex(6);
  temp_name += ".tmp";
  auto temp = path;
  temp.replace_filename(temp_name);
  Descriptor file{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
  if (file.fd < 0) return failure();
  if (!write_all(file.fd, bytes.data(), bytes.size())) {
    const WriteFailure failed = failure();
    ::unlink(temp.c_str());
    return failed;
  }
  // On the device before its name is, so that a crash leaves the old file or the whole new one.
  if (::fsync(file.fd) != 0 || ::close(file.release()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const WriteFailure failed = failure();
    ::unlink(temp.c_str());
    return failed;
  }
  Descriptor dir{::open((parent.empty() ? std::filesystem::path(".") : parent).c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0 || ::fsync(dir.fd) != 0) return failure();
  return std::nullopt;
}

std::optional<std::string> replace_file(const std::filesystem::path& path,
                                        const std::vector<unsigned char>& bytes) {
  if (auto failed = replace_file_reporting(path, bytes)) return std::move(failed->text);
  return std::nullopt;
}

}  // namespace lrv::duka
