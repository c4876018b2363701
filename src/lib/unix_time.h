#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace lrv {

// A time as Unix milliseconds (sub-millisecond part cut off); 0 before 1970.
std::uint64_t unix_ms_of(std::chrono::system_clock::time_point t);

// The system clock as Unix milliseconds; 0 when it is set before 1970.
std::uint64_t now_unix_ms();

// The last-modification time of a file or folder (links followed) as Unix
// milliseconds; none when it cannot be read or lies before 1970.
std::optional<std::uint64_t> mtime_unix_ms(const std::string& path);

}  // namespace lrv
