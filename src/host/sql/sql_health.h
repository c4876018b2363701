#pragma once

#include <optional>
#include <string>

namespace lrv::host {

// Checks the database file at `path` with SQLite's quick check (the pages and records, not the
// indexes' contents, so a large library takes seconds) on a read-only connection, before anything
// writes to it. A damaged file is kept as it is and copied aside (with its write-ahead log when
// that holds anything) once: a copy of it as it stands (its size and time) made at an earlier start
// is named again. The answer is the error that names both files and what to do. A missing
// file, or one the check cannot read (locked, not a database), answers nothing: opening it says
// what is wrong.
std::optional<std::string> damaged_database(const std::string& path);

}  // namespace lrv::host
