#include "platform/wine_prefix.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <utility>
#include <vector>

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
  std::error_code ec;
  fs::path target = fs::weakly_canonical(fs::path(path), ec);
  if (ec || !target.is_absolute()) return std::nullopt;
  std::vector<std::pair<char, fs::path>> drives;
  bool has_c = false;
  for (const auto& entry : fs::directory_iterator(fs::path(prefix) / "dosdevices", ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
    std::error_code link_ec;
    fs::path root = fs::canonical(entry.path(), link_ec);
    if (link_ec || !fs::is_directory(root, link_ec)) continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    has_c = has_c || letter == 'C';
    drives.emplace_back(letter, root);
  }
  if (!has_c) {
    if (fs::path root = fs::weakly_canonical(fs::path(prefix) / "drive_c", ec); !ec)
      drives.emplace_back('C', root);
  }
  // The drive whose folder lies deepest, then the first letter.
  std::optional<std::pair<char, fs::path>> best;
  std::ptrdiff_t best_depth = -1;
  for (const auto& [letter, root] : drives) {
    fs::path rel = target.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") continue;
    std::ptrdiff_t depth = std::distance(root.begin(), root.end());
    if (depth > best_depth || (depth == best_depth && letter < best->first)) {
      best = std::pair(letter, rel);
      best_depth = depth;
    }
  }
  if (!best) return std::nullopt;
  std::string out = std::string(1, best->first) + ":\\";
  if (best->second != ".") out += best->second.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::optional<std::string> prefix_holding(const std::string& path) {
  if (auto prefix = wine_prefix_of(path)) return prefix;
  if (path.empty() || path[0] != '/') return std::nullopt;
  for (fs::path p = fs::path(path).lexically_normal(); p.has_relative_path(); p = p.parent_path()) {
    if (p.parent_path().filename() == "dosdevices" && windows_drive(p.filename().string() + "\\")) {
      return p.parent_path().parent_path().string();
    }
  }
  return std::nullopt;
}

}  // namespace lrv::platform
