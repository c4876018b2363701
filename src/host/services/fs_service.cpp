#include "host/services/fs_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "host/scopes.h"
#include "host/service_args.h"
#include "platform/replace_file.h"

namespace lrv::host {

namespace {

namespace fs = std::filesystem;

std::string system_error(std::string_view what, std::string_view path, int err) {
  return std::string(what) + " " + std::string(path) + ": " + std::strerror(err);
}

bool valid_utf8(std::string_view s) {
  static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
    std::uint32_t cp = c & (0x7f >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    if (cp < least[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// With options {stat: true}: null for no entry, else its size and modification time, by which a
// watcher sees a file grow without reading it.
Answer exists(const ScopedPath& p, const nlohmann::json& options) {
  struct stat st {};
  const bool found = stat(p.resolved.c_str(), &st) == 0;
  if (!bool_arg(options, "stat").value_or(false)) return success(found);
  if (!found) return success(nullptr);
  const std::int64_t mtime_ms = std::int64_t{st.st_mtim.tv_sec} * 1000 + st.st_mtim.tv_nsec / 1'000'000;
  return success(nlohmann::json{{"size", static_cast<std::uint64_t>(st.st_size)}, {"mtimeMs", mtime_ms}});
}

Answer make_dir(const ScopedPath& p, const std::string& given, const nlohmann::json& options) {
  if (bool_arg(options, "recursive").value_or(false)) {
    std::error_code ec;
    fs::create_directories(p.resolved, ec);
    if (ec) return failure("failed to create directory " + given + ": " + ec.message());
    if (!fs::is_directory(p.resolved, ec))
      return failure(system_error("failed to create directory", given, EEXIST));
    return success(nullptr);
  }
  if (mkdir(p.resolved.c_str(), 0777) != 0)
    return failure(system_error("failed to create directory", given, errno));
  return success(nullptr);
}

// No file larger than this is read as text.
constexpr std::size_t max_text_size = std::size_t{256} << 20;

// Only a regular file is read, opened without waiting (a FIFO without a writer is refused at once).
// With "maxBytes" in the options a file holding more bytes than that answers null, and no more than
// one byte past the limit is read; without it a file larger than max_text_size fails.
Answer read_text(const ScopedPath& p, const std::string& given, const nlohmann::json& options) {
  std::optional<std::size_t> limit;
  if (options.contains("maxBytes")) {
    const auto& m = options["maxBytes"];
    if (!m.is_number_integer() || m.get<std::int64_t>() < 0)
      return failure("invalid args: options.maxBytes must be a whole number");
    limit = m.get<std::uint64_t>();
  }
  int fd = open(p.resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failure(system_error("failed to open file", given, errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return failure(system_error("failed to open file", given, err));
  }
  std::size_t most = limit ? std::min(*limit, max_text_size) : max_text_size;
  if (static_cast<std::uint64_t>(st.st_size) > most) {
    close(fd);
    if (limit && static_cast<std::uint64_t>(st.st_size) > *limit) return success(nullptr);
    return failure(system_error("failed to read file", given, EFBIG));
  }
  std::string text;
  char buf[65536];
  for (;;) {
    std::size_t want = std::min(sizeof buf, most + 1 - text.size());
    ssize_t n = read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return failure(system_error("failed to read file", given, err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > most) {
      close(fd);
      if (limit && text.size() > *limit) return success(nullptr);
      return failure(system_error("failed to read file", given, EFBIG));
    }
  }
  close(fd);
  if (!valid_utf8(text)) return failure("file is not valid UTF-8 text: " + given);
  return success(std::move(text));
}

// Writes a new file beside the old one and renames it into place, so a failed
// write leaves the old file as it was.
Answer write_text(const ScopedPath& p, const std::string& given, const nlohmann::json& args) {
  auto data = text_arg(args, "data");
  if (!data) return failure("invalid args: data must be a text");
  struct stat old {};
  if (lstat(p.resolved.c_str(), &old) == 0 && !S_ISREG(old.st_mode))
    return failure(system_error("failed to open file", given, S_ISDIR(old.st_mode) ? EISDIR : EINVAL));
  auto failed = platform::replace_file(p.resolved, *data);
  if (!failed) return success(nullptr);
  return failure(
      system_error(failed->creating ? "failed to open file" : "failed to write file", given, failed->error));
}

// Removes the entry itself: a link goes, what it points to stays.
Answer remove_entry(const ScopedPath& p, const std::string& given, const nlohmann::json& options) {
  struct stat st {};
  if (lstat(p.entry.c_str(), &st) != 0) return failure(system_error("failed to remove", given, errno));
  if (S_ISDIR(st.st_mode) && bool_arg(options, "recursive").value_or(false)) {
    std::error_code ec;
    fs::remove_all(p.entry, ec);
    if (ec) return failure("failed to remove " + given + ": " + ec.message());
    return success(nullptr);
  }
  int rc = S_ISDIR(st.st_mode) ? rmdir(p.entry.c_str()) : unlink(p.entry.c_str());
  if (rc != 0) return failure(system_error("failed to remove", given, errno));
  return success(nullptr);
}

Answer fs_call(std::string_view op, const nlohmann::json& args, const CallContext& ctx) {
  auto given = text_arg(args, "path");
  if (!given) return failure("invalid args: path must be a text");
  auto path = admit_path(ctx.scope, *given);
  if (!path) return failure("forbidden path: " + *given);
  const nlohmann::json& options = object_arg(args, "options");
  if (op == "exists") return exists(*path, options);
  if (op == "mkdir") return make_dir(*path, *given, options);
  if (op == "read_text_file") return read_text(*path, *given, options);
  if (op == "write_text_file") return write_text(*path, *given, args);
  if (op == "remove") return remove_entry(*path, *given, options);
  return failure(not_supported("fs", op));
}

}  // namespace

HostService make_fs_service() { return {"fs", fs_call, {}}; }

}  // namespace lrv::host
