// Kept apart from mql5.h: windows.h defines names the MQL5 constants have too (CP_UTF8, ...).
#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/mql5_model/replace_file.h"

namespace lrv::mql5 {

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
#endif
}

}  // namespace lrv::mql5
