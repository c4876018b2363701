#include "lib/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/text_codec.h"
#include "platform/process.h"
#include "platform/random_hex.h"

namespace lrv {

namespace {

constexpr std::string_view bom = "\xFF\xFE";
constexpr std::string_view zwnbsp = "\xEF\xBB\xBF";

Error os_error(int err) { return Error{platform::os_error_text(err)}; }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> read_file_bytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      close(fd);
      return std::nullopt;
    }
  }
  close(fd);
  return out;
}

std::optional<std::string> read_utf16_text(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  auto text = decode_utf16le(*bytes);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (rest.starts_with(zwnbsp)) rest.remove_prefix(zwnbsp.size());
  return trim_white_space(rest);
}

std::optional<std::string> read_text_auto(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  if (std::string_view(*bytes).starts_with(bom)) {
    auto text = decode_utf16le(std::string_view(*bytes).substr(bom.size()));
    if (!text) return std::nullopt;
    return trim_white_space(*text);
  }
  return trim_white_space(utf8_lossy(*bytes));
}

Result<std::nullptr_t> replace_file(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".lrv-" + platform::random_hex(6) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  struct stat old;
  if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  bool written = write_all(fd, bytes) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    if (written) err = errno;
    unlink(temp.c_str());
    return os_error(err);
  }
  return nullptr;
}

Result<std::nullptr_t> write_text_utf16le(const std::string& path, std::string_view text) {
  std::string bytes(bom);
  bytes += encode_utf16le(text);
  return replace_file(path, bytes);
}

}  // namespace lrv
