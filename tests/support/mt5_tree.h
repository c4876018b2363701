#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace lrv::testing {

// Writes the bytes, creating the missing folders.
inline void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ASCII or UTF-8 text as UTF-16LE bytes, with or without FF FE in front
// (characters up to U+FFFF).
inline std::string utf16le(std::string_view text, bool bom = true) {
  std::string out = bom ? std::string("\xFF\xFE") : std::string();
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    char32_t c = b;
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    if (len == 2) c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
    if (len == 3) c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
    i += len;
  }
  return out;
}

inline std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Unix milliseconds now, and a file's modification time set to Unix ms.
inline std::uint64_t unix_ms_now() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

inline void set_mtime_ms(const std::filesystem::path& file, std::uint64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ms / 1000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

}  // namespace lrv::testing
