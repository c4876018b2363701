#include "terminal/wine_paths.h"

#include <cstdlib>
#include <string>

#include "platform/wine_prefix.h"
#include "terminal/folder_listing.h"

namespace lrv::discovery {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> drive_in_prefix(const fs::path& prefix, const std::string& device) {
  fs::path mapped = prefix / "dosdevices" / device;
  if (is_folder(mapped)) return mapped;
  if (device == "c:" && is_folder(prefix / "drive_c")) return prefix / "drive_c";
  return std::nullopt;
}

// `letter` is lower-case.
std::optional<fs::path> drive_root(char letter, const fs::path& near) {
  std::string device = std::string(1, letter) + ":";
  std::error_code ec;
  fs::path p = fs::absolute(near, ec);
  if (!ec) {
    for (;; p = p.parent_path()) {
      if (device == "c:" && p.filename() == "drive_c") return p;
      if (auto root = drive_in_prefix(p, device)) return root;
      if (p == p.parent_path()) break;
    }
  }
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
    if (auto root = drive_in_prefix(prefix, device)) return root;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    if (auto root = drive_in_prefix(fs::path(home) / ".wine", device)) return root;
  }
  return std::nullopt;
}

// The entry of `folder` named `name`, or one whose name differs only in case.
fs::path child_named(const fs::path& folder, const std::string& name) {
  fs::path exact = folder / name;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  std::string key = sort_key(name);
  for (const auto& entry : sorted_entries(folder)) {
    if (sort_key(path_text(entry.path().filename())) == key) return entry.path();
  }
  return exact;
}

}  // namespace

std::optional<fs::path> native_path_of(std::string_view windows_path, const fs::path& near) {
  if (windows_path.starts_with('/') && !windows_path.starts_with("//")) return fs::path(windows_path);
  std::optional<char> drive = platform::windows_drive(windows_path);
  if (!drive) return std::nullopt;
  auto root = drive_root(*drive, near);
  if (!root) return std::nullopt;
  fs::path out = *root;
  std::string_view rest = windows_path.substr(3);
  while (!rest.empty()) {
    auto sep = rest.find_first_of("\\/");
    std::string part(rest.substr(0, sep));
    rest.remove_prefix(sep == std::string_view::npos ? rest.size() : sep + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out != *root) out = out.parent_path();
      continue;
    }
    out = child_named(out, part);
  }
  return out;
}

}  // namespace lrv::discovery
