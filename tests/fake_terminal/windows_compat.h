#pragma once

// POSIX calls the fake uses, for its Windows build (included before every file there).
#ifdef _WIN32
#include <ctime>

inline std::tm* gmtime_r(const std::time_t* t, std::tm* out) { return gmtime_s(out, t) == 0 ? out : nullptr; }
#endif
