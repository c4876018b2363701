#include "duka/replacing_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io_error.h"
#include "platform/random_hex.h"

namespace lrv::duka {

namespace {

std::string errno_text(int error) {
  return platform::io_error_text(std::error_code(error, std::system_category()));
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
  temp_ = target_;
  temp_ += ".lrv-" + platform::random_hex(6) + ".tmp";
  std::optional<unsigned> mode;
  if (exists) mode = old.st_mode & 07777;
  if (auto error = out_.create_new(temp_, mode)) {
    temp_.clear();
    return error;
  }
  return std::nullopt;
}

std::optional<std::string> ReplacingOutput::commit() {
  if (temp_.empty()) return out_.finish();
  if (auto error = out_.finish(true)) return error;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return platform::last_io_error_text();
  temp_.clear();
  return std::nullopt;
}

}  // namespace lrv::duka
