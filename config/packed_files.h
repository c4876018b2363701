#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lrv::config {

// One packed page file: its absolute path and its raw Brotli stream.
struct PackedEntry {
  std::string_view path;
  const unsigned char* data;
  std::size_t size;
};

// The files of a packed page unpacked so far, each kept from its first read on.
struct UnpackedFiles;
std::shared_ptr<UnpackedFiles> new_unpacked_files();

// The packed page: entries sorted by path, and the page script's hash source. Copies share what
// has been unpacked.
struct PackedFiles {
  std::span<const PackedEntry> entries;
  std::string_view script_hash;
  std::shared_ptr<UnpackedFiles> unpacked = new_unpacked_files();
};

// The file of exactly this key, unpacked on its first read and then kept for as long as `files`
// or a copy of it lives; nothing when absent or undecodable.
std::optional<std::string_view> packed_view(const PackedFiles& files, std::string_view key);

// As packed_view, a copy.
std::optional<std::string> packed_get(const PackedFiles& files, std::string_view key);

// The key a request path turns into before any fallback.
std::string request_key(std::string_view request_path);

struct ResolvedFile {
  std::string key;
  std::string bytes;
};

// Serves a request: the key, then key + ".html", key + "/index.html", then "/index.html".
// Nothing only when even the entry document is missing.
std::optional<ResolvedFile> resolve_page_request(const PackedFiles& files, std::string_view request_path);

std::string_view content_type_for(std::string_view key);

}  // namespace lrv::config
