#include "duka/cache/cache_check.h"

#include <unistd.h>

#include <cerrno>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_layout.h"
#include "duka/cache/cache_tree.h"
#include "duka/file_io.h"
#include "duka/folder_listing.h"
#include "duka/text_checks.h"

namespace lrv::duka {

namespace {

using Listing = Outcome<std::vector<FolderEntry>>;

enum class FileState { broken, valid, doubted };

// Decides from one read of the file: its records' image, or a doubted slot's mark, dated against
// the end of its slot (`slot_end_unix`; 0 where only validity is asked).
FileState file_state(const std::filesystem::path& path, bool m1_day_file, int64_t slot_end_unix) {
  const auto bytes = read_whole_file(path);
  if (!bytes) return FileState::broken;
  const auto& data = *bytes.value;
  if (data.size() < 4) return FileState::broken;
  const uint64_t count =
      uint64_t{data[0]} | uint64_t{data[1]} << 8 | uint64_t{data[2]} << 16 | uint64_t{data[3]} << 24;
  const uint64_t expected = count * (m1_day_file ? m1_record_size : tick_record_size) + 4;
  // Beside the records' images, only a doubted slot's mark, or an empty 4-byte file doubted by its date.
  const bool parsed = data.size() == expected && (m1_day_file ? static_cast<bool>(parse_m1_day_file(data))
                                                              : static_cast<bool>(parse_tick_file(data)));
  const bool doubted = doubted_file(path, data.data(), data.size(), slot_end_unix);
  if (doubted) return FileState::doubted;
  return parsed ? FileState::valid : FileState::broken;
}

bool denied(const std::filesystem::path& path) {
  return ::access(path.c_str(), R_OK) != 0 && errno == EACCES;
}

// Examines the symbol folder's cache files (not the writer's leftovers). What the program may not
// read (a folder, a file) is listed as not removed and left as it is.
void check_symbol(DukaCheck& result, const FolderEntry& symbol_folder) {
  auto tree = list_cache_tree(symbol_folder.path);
  if (!tree) {
    result.broken.push_back(BrokenFile{symbol_folder.name, "ticks", 0, false});
    return;
  }
  for (const auto& folder : tree.value->unreadable)
    result.broken.push_back(
        BrokenFile{symbol_folder.name, folder.m1 ? "m1" : "ticks", folder.start_unix, false});
  // What stands at a cache file's name and is no file is the user's: named, and left.
  for (const auto& other : tree.value->not_files) {
    ++result.checked;
    result.broken.push_back(
        BrokenFile{symbol_folder.name, other.m1 ? "m1" : "ticks", other.start_unix, false});
  }
  for (const auto& file : tree.value->files) {
    if (file.leftover) continue;
    ++result.checked;
    const char* kind = file.m1 ? "m1" : "ticks";
    const FileState state = file_state(file.path, file.m1, file.start_unix + (file.m1 ? 86400 : 3600));
    if (state == FileState::doubted)
      result.doubted.push_back(DoubtedSlot{symbol_folder.name, kind, file.start_unix});
    if (state != FileState::broken) continue;
    const bool removed = remove_broken_file(file.path);
    result.broken.push_back(BrokenFile{symbol_folder.name, kind, file.start_unix, removed});
  }
}

}  // namespace

bool remove_broken_file(const std::filesystem::path& path) {
  if (denied(path)) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool cache_file_is_valid(const std::filesystem::path& path, bool m1_day_file) {
  return file_state(path, m1_day_file, 0) != FileState::broken;
}

Outcome<DukaCheck> check_cache_dir(const std::filesystem::path& cache,
                                   const std::optional<std::string>& only_feed) {
  using Answer = Outcome<DukaCheck>;
  // Only a missing folder is an empty cache; anything else that stands there is listed, so that a
  // file fails with the system's text.
  std::error_code ec;
  if (!std::filesystem::exists(cache, ec) && !ec) return Answer::of(DukaCheck{});
  Listing symbols = list_folder(cache);
  if (!symbols) return Answer::fail(symbols.error);
  DukaCheck result;
  for (const auto& s : *symbols.value) {
    if (s.is_link || !s.is_folder || !valid_utf8(s.name)) continue;
    if (only_feed && s.name != *only_feed) continue;
    if (!is_cache_symbol_folder(s.path)) continue;
    check_symbol(result, s);
  }
  return Answer::of(std::move(result));
}

}  // namespace lrv::duka
