#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lrv::discovery {

// The entries directly inside a folder, sorted by name so that "first in
// listing order" is stable; entries that cannot be read are left out. Empty
// when the folder cannot be listed.
std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& folder);

// A path as text, every sequence that is not valid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The text after the last "." of a file name; none when there is no "." or
// the only one is the name's first character.
std::optional<std::string_view> extension_of(std::string_view file_name);

// The file name without its extension and that extension's dot.
std::string_view stem_of(std::string_view file_name);

// Whether the path names a folder or a file (links followed); false on errors.
bool is_folder(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

// A text lower-cased for sorting, compared as UTF-8 bytes.
std::string sort_key(const std::string& text);

// A stable sort of the items by the sort key of the text that `text_of` gives.
template <class T, class TextOf>
void sort_by_key(std::vector<T>& items, TextOf text_of) {
  std::vector<std::pair<std::string, T>> keyed;
  keyed.reserve(items.size());
  for (auto& item : items) keyed.emplace_back(sort_key(text_of(item)), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& entry : keyed) items.push_back(std::move(entry.second));
}

}  // namespace lrv::discovery
