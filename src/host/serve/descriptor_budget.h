#pragma once

namespace lrv::host {

// The descriptors kept for the program's own files, sockets and pipes
// (database, cache files, feed and cloud connections, child processes).
inline constexpr unsigned own_descriptors = 256;

// How many connections a server may hold: the file limit, first raised to the
// hard limit where the soft one is lower, less own_descriptors (half the limit
// when it is too small for that).
unsigned connection_budget();

}  // namespace lrv::host
