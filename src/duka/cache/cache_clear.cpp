#include "duka/cache/cache_clear.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "duka/cache/cache_layout.h"
#include "duka/cache/cache_tree.h"
#include "duka/folder_listing.h"
#include "duka/symbol_check.h"
#include "duka/text_checks.h"
#include "platform/io_error.h"

namespace lrv::duka {

namespace {

constexpr int64_t hour_seconds = 3600;
constexpr int64_t day_seconds = 86400;

bool folder_at(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// A folder name as valid UTF-8: a name that is not has every non-ASCII byte
// shown as U+FFFD.
std::string shown_name(const std::string& name) {
  if (valid_utf8(name)) return name;
  std::string shown;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x80)
      shown += c;
    else
      shown += "\xEF\xBF\xBD";
  }
  return shown;
}

// The first failure of a clear, as its path and text.
struct FirstFailure {
  std::optional<std::string> text;
  void operator()(const std::filesystem::path& path, const std::string& error) {
    if (!text) text = path.string() + ": " + error;
  }
};

void delete_counted(const std::filesystem::path& path, uint64_t& removed, FirstFailure& failed) {
  if (::unlink(path.c_str()) == 0)
    ++removed;
  else
    failed(path, platform::last_io_error_text());
}

bool wanted(const CacheFile& file, ClearKinds kinds) { return file.m1 ? kinds.m1 : kinds.ticks; }

// A folder that stays because something foreign still stands in it is no failure.
bool removed_or_kept(const std::filesystem::path& folder) {
  return ::rmdir(folder.c_str()) == 0 || errno == ENOTEMPTY || errno == EEXIST;
}

}  // namespace

ClearKinds clear_kinds(const std::optional<std::string>& kind) {
  if (!kind || *kind == "both") return {true, true};
  if (*kind == "ticks") return {true, false};
  if (*kind == "m1") return {false, true};
  return {};
}

std::optional<std::string> delete_cache_files(const std::filesystem::path& folder, ClearKinds kinds,
                                              uint64_t& removed) {
  const auto tree = list_cache_tree(folder);
  if (!tree) return folder.string() + ": " + tree.error;
  FirstFailure failed;
  for (const auto& unreadable : tree.value->unreadable) failed(unreadable.path, unreadable.error);
  for (const auto& file : tree.value->files)
    if (wanted(file, kinds)) delete_counted(file.path, removed, failed);
  for (const auto& other : tree.value->not_files)
    if (other.m1 ? kinds.m1 : kinds.ticks) failed(other.path, other.error);
  return failed.text;
}

std::optional<std::string> clear_cache_tree(const std::filesystem::path& symbol_folder, TreeClear& counts) {
  const auto tree = list_cache_tree(symbol_folder);
  if (!tree) return symbol_folder.string() + ": " + tree.error;
  std::optional<std::string> first_failure;
  const auto failed = [&](const std::filesystem::path& path, const std::string& text) {
    if (!first_failure) first_failure = path.string() + ": " + text;
  };
  for (const auto& folder : tree.value->unreadable) failed(folder.path, folder.error);
  for (const auto& file : tree.value->files) {
    if (::unlink(file.path.c_str()) == 0)
      ++counts.removed;
    else
      failed(file.path, platform::last_io_error_text());
  }
  // What stands at a cache file's name and is no file is the user's: it stays, and is named.
  for (const auto& other : tree.value->not_files) failed(other.path, other.error);
  counts.kept += tree.value->foreign_files + tree.value->not_files.size();
  for (const auto& folder : tree.value->folders)
    if (!removed_or_kept(folder)) failed(folder, platform::last_io_error_text());
  if (!removed_or_kept(symbol_folder)) failed(symbol_folder, platform::last_io_error_text());
  return first_failure;
}

Outcome<uint64_t> clear_symbol(const std::filesystem::path& cache, const std::string& symbol,
                               std::optional<int64_t> from_unix, std::optional<int64_t> to_unix,
                               const std::optional<std::string>& kind) {
  using Answer = Outcome<uint64_t>;
  if (auto bad = check_feed_symbol(symbol)) return Answer::fail(*bad);
  const auto folder = cache / symbol;
  if (!is_real_folder(folder)) return Answer::of(0);
  // Only a folder of the cache's own shape loses files: a destDir and symbol
  // that name another folder delete nothing, by range or not.
  if (!is_cache_symbol_folder(folder)) return Answer::of(0);
  const ClearKinds kinds = clear_kinds(kind);
  if (!from_unix && !to_unix) {
    if (kinds.ticks && kinds.m1) {
      TreeClear counts;
      if (auto error = clear_cache_tree(folder, counts)) return Answer::fail(*error);
      return Answer::of(counts.removed);
    }
    if (!kinds.ticks && !kinds.m1) return Answer::of(0);
    uint64_t removed = 0;
    if (auto error = delete_cache_files(folder, kinds, removed)) return Answer::fail(*error);
    return Answer::of(removed);
  }
  if (!kinds.ticks && !kinds.m1) return Answer::of(0);
  const int64_t start = std::max<int64_t>(from_unix.value_or(0), 0);
  const int64_t end = to_unix ? std::max<int64_t>(*to_unix, 0) : std::numeric_limits<int64_t>::max();
  // A tick file counts from the start's hour, an M1 file from the start's day, both to the end.
  const int64_t tick_low = start / hour_seconds * hour_seconds, day_low = start / day_seconds * day_seconds;
  const auto tree = list_cache_tree(folder);
  if (!tree) return Answer::fail(folder.string() + ": " + tree.error);
  FirstFailure failed;
  for (const auto& unreadable : tree.value->unreadable)
    if (unreadable.start_unix <= end && unreadable.end_unix > tick_low)
      failed(unreadable.path, unreadable.error);
  uint64_t removed = 0;
  const auto in_range = [&](bool m1, int64_t start) {
    return start >= (m1 ? day_low : tick_low) && start <= end;
  };
  for (const auto& file : tree.value->files) {
    if (file.leftover || !wanted(file, kinds)) continue;
    if (in_range(file.m1, file.start_unix)) delete_counted(file.path, removed, failed);
  }
  for (const auto& other : tree.value->not_files)
    if ((other.m1 ? kinds.m1 : kinds.ticks) && in_range(other.m1, other.start_unix))
      failed(other.path, other.error);
  if (failed.text) return Answer::fail(*failed.text);
  return Answer::of(removed);
}

Outcome<DukaClearAll> clear_cache_dir(const std::filesystem::path& cache) {
  using Answer = Outcome<DukaClearAll>;
  DukaClearAll result;
  if (!folder_at(cache)) return Answer::of(result);
  const auto entries = list_folder(cache);
  if (!entries) return Answer::fail(entries.error);
  for (const auto& e : *entries.value) {
    if (!e.is_folder && !(e.is_link && folder_at(e.path))) continue;
    if (e.is_folder && is_cache_symbol_folder(e.path)) {
      TreeClear counts;
      // A failure is answered after the other folders: what went counts, and the folder stays.
      const auto failed = clear_cache_tree(e.path, counts);
      if (failed && !result.failed) result.failed = failed;
      result.removed_files += counts.removed;
      result.kept_files += counts.kept;
      if (!is_real_folder(e.path)) continue;
    }
    result.kept_folders.push_back(shown_name(e.name));
  }
  return Answer::of(std::move(result));
}

}  // namespace lrv::duka
