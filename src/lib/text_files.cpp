/*
 * Reads whole files, heads and tails within a size limit, decodes them as UTF-16LE or UTF-8, and
 * writes UTF-16LE text back. Each read goes through one opener that accepts only regular files;
 * the reader that called it owns the descriptor and closes it before looking at the outcome. The
 * decoders work on bytes alone, so the file readers just load the bytes and hand them on. Failures
 * of reading and of decoding both end as an empty optional.
 */
#include "lib/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "lib/text_codec.h"
#include "platform/process.h"
#include "platform/replace_file.h"

namespace lrv {

namespace {

constexpr std::string_view bom = "\xFF\xFE";
// U+FEFF in UTF-8, the form a byte-order mark has once decode_utf16le has run.
constexpr std::string_view zwnbsp = "\xEF\xBB\xBF";

// Reads from the descriptor's position to the end; false when a read fails or more than
// `max_size` bytes come (the file grew while it was read).
bool read_to_end(int fd, std::size_t max_size, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      // The size was checked before reading, but a growing file can still pass it. The excess is
      // at most one buffer before the read is given up.
      if (out.size() > max_size) return false;
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

// Fills `buf` from offset `start` on; a file that ends sooner leaves `buf` cut to what was there.
// False when a read fails.
bool read_at(int fd, std::string& buf, std::uint64_t start) {
  std::size_t filled = 0;
  while (filled < buf.size()) {
    // pread may return fewer bytes than asked, so each round continues after those already filled;
    // the descriptor's own position is not used.
    ssize_t n = pread(fd, buf.data() + filled, buf.size() - filled, static_cast<off_t>(start + filled));
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return false;
    }
  }
  buf.resize(filled);
  return true;
}

}  // namespace

std::optional<std::string> decode_utf16_text(std::string_view bytes) {
  auto text = decode_utf16le(bytes);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (rest.starts_with(zwnbsp)) rest.remove_prefix(zwnbsp.size());
  return trim_white_space(rest);
}

std::optional<std::string> read_utf16_text(const std::string& path, std::size_t max_size, Links links) {
  auto bytes = read_regular_file(path, max_size, links);
  if (!bytes) return std::nullopt;
  return decode_utf16_text(*bytes);
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_size, Links links) {
  std::uint64_t size = 0;
  int fd = open_regular_file(path, links, size);
  if (fd < 0) return std::nullopt;
  std::string out;
  // A file already too large is not read at all.
  bool read = size <= max_size && read_to_end(fd, max_size, out);
  close(fd);
  if (!read) return std::nullopt;
  return out;
}

int open_regular_file(const std::string& path, Links links, std::uint64_t& size) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal device from
  // becoming the controlling one.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // O_NOFOLLOW concerns only the last part of the path; links in the folders above are still
  // followed.
  if (links == Links::refuse) flags |= O_NOFOLLOW;
  int fd = open(path.c_str(), flags);
  if (fd < 0) return -1;
  struct stat st {};
  // The check runs on the open descriptor, so it describes the very file that is read, even if the
  // path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Cleared after close(), which may set errno itself; 0 tells the caller that the open worked
    // but the file was refused.
    errno = 0;
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

std::optional<std::string> read_file_head(const std::string& path, std::size_t max_size, Links links) {
  std::uint64_t size = 0;
  int fd = open_regular_file(path, links, size);
  if (fd < 0) return std::nullopt;
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_size)), '\0');
  bool read = read_at(fd, head, 0);
  close(fd);
  if (!read) return std::nullopt;
  return head;
}

std::optional<FileTail> read_file_tail(const std::string& path, std::uint64_t from, std::size_t max_size,
                                       Links links) {
  std::uint64_t size = 0;
  int fd = open_regular_file(path, links, size);
  if (fd < 0) return std::nullopt;
  // A file shorter than the caller's last offset was replaced or emptied, so that offset means
  // nothing in it.
  if (from > size) from = 0;
  FileTail tail;
  tail.start = from;
  // With size 1000, from 200 and max_size 300, 800 bytes are waiting, so the tail starts at 700
  // and is marked cut.
  if (size - from > max_size) {
    tail.start = size - max_size;
    tail.cut = true;
  }
  std::uint64_t start = tail.start;
  // Bytes written after the size was taken are left for the next read.
  tail.bytes.resize(static_cast<std::size_t>(size - start));
  bool read = read_at(fd, tail.bytes, start);
  close(fd);
  if (!read) return std::nullopt;
  return tail;
}

std::optional<std::string> read_utf16_tail(const std::string& path, std::uint64_t from, std::size_t max_size,
                                           Links links) {
  // UTF-16 code units start at even offsets.
  auto tail = read_file_tail(path, from & ~std::uint64_t{1}, max_size, links);
  if (!tail) return std::nullopt;
  std::string_view bytes = tail->bytes;
  if (tail->cut) {
    // A cut may fall inside a unit: size 1001 and max_size 100 start at 901, and dropping one byte
    // puts the view at 902.
    if (tail->start % 2 != 0) bytes.remove_prefix(1);
    // Steps of two compare whole units, so a 0A ending one unit and a 00 beginning the next are
    // not taken for a line break.
    std::size_t at = 0;
    while (at + 1 < bytes.size() && !(bytes[at] == '\n' && bytes[at + 1] == '\0')) at += 2;
    // Skips the line break too. When none was found, `at + 2` passes the end and the whole tail is
    // dropped.
    bytes.remove_prefix(std::min(bytes.size(), at + 2));
  }
  return decode_utf16_text(bytes);
}

std::optional<std::string> decode_text_auto(std::string_view bytes) {
  if (bytes.starts_with(bom)) {
    auto text = decode_utf16le(bytes.substr(bom.size()));
    if (!text) return std::nullopt;
    return trim_white_space(*text);
  }
  // Unmarked bytes cannot fail: invalid ones are replaced.
  return trim_white_space(utf8_lossy(bytes));
}

std::optional<std::string> read_text_auto(const std::string& path, std::size_t max_size, Links links) {
  auto bytes = read_regular_file(path, max_size, links);
  if (!bytes) return std::nullopt;
  return decode_text_auto(*bytes);
}

Result<std::nullptr_t> replace_file(const std::string& path, std::string_view bytes) {
  // A returned value means failure here; its code becomes the error text.
  if (auto failed = platform::replace_file(path, bytes)) return Error{platform::os_error_text(failed->error)};
  return nullptr;
}

Result<std::nullptr_t> write_text_utf16le(const std::string& path, std::string_view text) {
  std::string bytes(bom);
  bytes += encode_utf16le(text);
  return replace_file(path, bytes);
}

}  // namespace lrv
