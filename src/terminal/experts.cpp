#include "terminal/experts.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "terminal/folder_listing.h"

namespace lrv::discovery {

namespace fs = std::filesystem;

namespace {

using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> folder_id(const fs::path& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

void walk(const fs::path& folder, const std::string& rel_prefix, std::vector<FolderId>& open_folders,
          std::vector<ExpertEntry>& out) {
  auto id = folder_id(folder);
  if (!id || std::find(open_folders.begin(), open_folders.end(), *id) != open_folders.end()) return;
  open_folders.push_back(*id);
  for (const auto& entry : sorted_entries(folder)) {
    std::string file = path_text(entry.path().filename());
    std::error_code ec;
    // A link to a folder is not walked into: it may lead anywhere, or back up.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      walk(entry.path(), rel_prefix + file + "\\", open_folders, out);
    } else if (entry.is_regular_file(ec) && extension_of(file) == "ex5") {
      std::string name(stem_of(file));
      out.push_back({rel_prefix + name, name});
    }
  }
  open_folders.pop_back();
}

}  // namespace

std::vector<ExpertEntry> list_experts(const std::string& data_dir) {
  std::vector<ExpertEntry> experts;
  std::vector<FolderId> open_folders;
  walk(fs::path(data_dir) / "MQL5" / "Experts", "", open_folders, experts);
  sort_by_key(experts, [](const ExpertEntry& e) { return e.rel_path; });
  return experts;
}

}  // namespace lrv::discovery
