#include "platform/wine_prefix.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/known_folders.h"

namespace lrv::platform {

namespace fs = std::filesystem;

std::optional<std::string> wine_prefix_of(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  for (fs::path p = fs::path(path).lexically_normal(); p.has_relative_path(); p = p.parent_path()) {
    if (p.filename() == "drive_c") return p.parent_path().string();
  }
  return std::nullopt;
}

std::string default_wine_prefix() { return (fs::path(home_dir()) / ".wine").string(); }

std::optional<char> windows_drive(std::string_view windows_path) {
  if (windows_path.size() < 3 || !std::isalpha(static_cast<unsigned char>(windows_path[0])) ||
      windows_path[1] != ':' || (windows_path[2] != '\\' && windows_path[2] != '/')) {
    return std::nullopt;
  }
  return static_cast<char>(std::tolower(static_cast<unsigned char>(windows_path[0])));
}

std::optional<std::string> path_in_prefix(std::string_view windows_path, const std::string& prefix) {
  std::optional<char> drive = windows_drive(windows_path);
  if (!drive) return std::nullopt;
  const char letter = *drive;
  fs::path root;
  std::error_code ec;
  fs::path device = fs::path(prefix) / "dosdevices" / (std::string(1, letter) + ":");
  if (fs::is_directory(device, ec)) {
    root = fs::canonical(device, ec);
    if (ec) root.clear();
  }
  if (root.empty() && letter == 'c') root = fs::path(prefix) / "drive_c";
  if (root.empty() && letter == 'z') root = "/";
  if (root.empty()) return std::nullopt;
  std::string rest(windows_path.substr(3));
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return (root / rest).lexically_normal().string();
}

std::optional<std::string> windows_path_in_prefix(const std::string& path, const std::string& prefix) {
  fs::path rel = fs::path(path).lexically_normal().lexically_relative(fs::path(prefix) / "drive_c");
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  std::string out = "C:\\";
  if (rel != ".") out += rel.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace lrv::platform
