#include "lib/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "lib/text_codec.h"
#include "platform/process.h"
#include "platform/replace_file.h"

namespace lrv {

namespace {

constexpr std::string_view bom = "\xFF\xFE";
constexpr std::string_view zwnbsp = "\xEF\xBB\xBF";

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

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_size) {
  // Opened without waiting, so that a FIFO without a writer is refused rather than waited for.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > max_size) {
    close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      if (out.size() <= max_size) continue;
    } else if (n == 0) {
      break;
    } else if (errno == EINTR) {
      continue;
    }
    // A read failed, or the file grew past the limit while it was read.
    close(fd);
    return std::nullopt;
  }
  close(fd);
  return out;
}

std::optional<std::string> decode_text_auto(std::string_view bytes) {
  if (bytes.starts_with(bom)) {
    auto text = decode_utf16le(bytes.substr(bom.size()));
    if (!text) return std::nullopt;
    return trim_white_space(*text);
  }
  return trim_white_space(utf8_lossy(bytes));
}

std::optional<std::string> read_text_auto(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return decode_text_auto(*bytes);
}

Result<std::nullptr_t> replace_file(const std::string& path, std::string_view bytes) {
  if (auto failed = platform::replace_file(path, bytes)) return Error{platform::os_error_text(failed->error)};
  return nullptr;
}

Result<std::nullptr_t> write_text_utf16le(const std::string& path, std::string_view text) {
  std::string bytes(bom);
  bytes += encode_utf16le(text);
  return replace_file(path, bytes);
}

}  // namespace lrv
