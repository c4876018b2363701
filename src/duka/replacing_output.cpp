#include "duka/replacing_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/io_error.h"
#include "platform/random_hex.h"

namespace lrv::duka {

namespace {

std::string errno_text(int error) {
  return platform::io_error_text(std::error_code(error, std::system_category()));
}

constexpr std::string_view temp_mark = ".lrv-";
constexpr std::string_view temp_end = ".tmp";
constexpr std::size_t temp_hex = 12;

// "<name>.lrv-<12 hex>.tmp" for the file name `name`.
bool temp_name_of(const std::string& file, const std::string& name) {
  if (file.size() != name.size() + temp_mark.size() + temp_hex + temp_end.size() || !file.starts_with(name))
    return false;
  std::string_view rest = std::string_view(file).substr(name.size());
  if (!rest.starts_with(temp_mark) || !rest.ends_with(temp_end)) return false;
  std::string_view hex = rest.substr(temp_mark.size(), temp_hex);
  return std::all_of(hex.begin(), hex.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open as `fd`.
bool names(const std::filesystem::path& path, int fd) {
  struct stat at_path {
  }, open{};
  return ::lstat(path.c_str(), &at_path) == 0 && ::fstat(fd, &open) == 0 && same_file(at_path, open);
}

// Removes the new files of `target` that no write holds locked: what a write
// cut short by a killed process left behind.
void remove_abandoned(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  std::error_code ec;
  std::filesystem::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!temp_name_of(it->path().filename().string(), name)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        names(it->path(), fd))
      ::unlink(it->path().c_str());
    ::close(fd);
  }
}

}  // namespace

ReplacingOutput::~ReplacingOutput() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::optional<std::string> ReplacingOutput::create(const std::filesystem::path& path) {
  target_ = path;
  // A link is followed, so the file it names is the one replaced.
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) target_ = resolved;
  }
  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return errno_text(EISDIR);
  if (exists && !S_ISREG(old.st_mode)) return out_.create(target_);
  remove_abandoned(target_);
  std::optional<unsigned> mode;
  if (exists) mode = old.st_mode & 07777;
  // A file that another write's sweep took away between its creation and its lock is made anew.
  for (int attempt = 0; attempt < 3; ++attempt) {
    temp_ = target_;
    temp_ += std::string(temp_mark) + platform::random_hex(temp_hex / 2) + std::string(temp_end);
    if (auto error = out_.create_new(temp_, mode)) {
      temp_.clear();
      return error;
    }
    if (::flock(out_.descriptor(), LOCK_EX) != 0) {
      std::string error = platform::last_io_error_text();
      ::unlink(temp_.c_str());
      temp_.clear();
      return error;
    }
    if (names(temp_, out_.descriptor())) return std::nullopt;
    out_.finish();
  }
  temp_.clear();
  return errno_text(EEXIST);
}

std::optional<std::string> ReplacingOutput::commit() {
  if (temp_.empty()) return out_.finish();
  if (auto error = out_.finish(true)) return error;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return platform::last_io_error_text();
  temp_.clear();
  return std::nullopt;
}

}  // namespace lrv::duka
