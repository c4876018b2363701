/*
 * Turns clock and file times into unsigned milliseconds, with times before 1970 kept from wrapping
 * to huge values.
 */
#include "lib/unix_time.h"

#include <sys/stat.h>

namespace lrv {

std::uint64_t unix_ms_of(std::chrono::system_clock::time_point t) {
  // floor rounds down, so half a millisecond before 1970 gives -1, which the next line turns into
  // 0.
  auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint64_t now_unix_ms() { return unix_ms_of(std::chrono::system_clock::now()); }

std::optional<std::uint64_t> mtime_unix_ms(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec / 1000000);
}

}  // namespace lrv
