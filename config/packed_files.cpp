#include "config/packed_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/debug_log.h"

namespace lrv::config {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string sanitize_utf8(std::string_view in) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= in.size();
    std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; valid && k < len; ++k) {
      auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (valid) {
      static constexpr std::uint32_t min_cp[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = cp >= min_cp[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (valid) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out.append(replacement);
      ++i;
    }
  }
  return out;
}

}  // namespace

struct UnpackedFiles {
  std::mutex mutex;
  // by entry index; a file that cannot be unpacked is kept as none
  std::unordered_map<std::size_t, std::optional<std::string>> files;
};

std::shared_ptr<UnpackedFiles> new_unpacked_files() { return std::make_shared<UnpackedFiles>(); }

namespace {

std::optional<std::string> unpacked(const PackedEntry& entry) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = entry.data;
  std::size_t avail_in = entry.size;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t chunk[4096];
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string_view> packed_view(const PackedFiles& files, std::string_view key) {
  auto it = std::lower_bound(files.entries.begin(), files.entries.end(), key,
                             [](const PackedEntry& e, std::string_view k) { return e.path < k; });
  if (it == files.entries.end() || it->path != key || !files.unpacked) return std::nullopt;
  auto index = static_cast<std::size_t>(it - files.entries.begin());
  // Map nodes never move, so a view of a kept file stays good after the lock is left.
  std::lock_guard lock(files.unpacked->mutex);
  auto kept = files.unpacked->files.find(index);
  if (kept == files.unpacked->files.end()) kept = files.unpacked->files.emplace(index, unpacked(*it)).first;
  if (!kept->second) return std::nullopt;
  return std::string_view(*kept->second);
}

std::optional<std::string> packed_get(const PackedFiles& files, std::string_view key) {
  auto view = packed_view(files, key);
  if (!view) return std::nullopt;
  return std::string(*view);
}

std::string request_key(std::string_view request_path) {
  std::string_view path = request_path;
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = sanitize_utf8(percent_decode(path));
  if (decoded.empty()) decoded = "index.html";
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  std::replace(decoded.begin(), decoded.end(), '\\', '/');
  return "/" + decoded;
}

std::optional<ResolvedFile> resolve_page_request(const PackedFiles& files, std::string_view request_path) {
  std::string key = request_key(request_path);
  std::string missing;
  for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (!missing.empty()) platform::debug_log("page file " + missing + " not found, trying " + candidate);
    if (auto bytes = packed_view(files, candidate)) return ResolvedFile{candidate, std::string(*bytes)};
    missing = candidate;
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (auto [ext, type] : types)
    if (key.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace lrv::config
