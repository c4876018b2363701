#include "terminal/any_case_names.h"

#include <cctype>
#include <string>

namespace lrv {

namespace fs = std::filesystem;

fs::path child_any_case(const fs::path& folder, std::string_view name) {
  fs::path exact = folder / name;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  std::string key = lower(name);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (lower(entry.path().filename().string()) == key) return entry.path();
  }
  return exact;
}

}  // namespace lrv
