#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lrv::duka::testing {

// Writes raw bytes, creating the parent folders.
void write_raw(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

// A file image: the count as u32 little-endian, then `body` zero bytes.
std::vector<unsigned char> counted(uint32_t count, std::size_t body);

// Unix seconds of a UTC date and time (month 1 to 12).
int64_t utc(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The whole file as text.
std::string file_text(const std::filesystem::path& path);

// Runs `body` in a child process without root rights (user and group 65534
// when the tests run as root) so that folder permissions hold; answers its
// exit code. `owned` is handed to that user first.
int run_unprivileged(const std::filesystem::path& owned, const std::function<int()>& body);

}  // namespace lrv::duka::testing
