#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>

namespace lrv::host {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct OpenedDatabase {
  Connection connection;  // null when the database could not be opened
  std::string error;
};

// Opens the database file `name` in `folder`, creating the folder with its
// parents and, when missing, the file (in write-ahead-log mode). An existing
// file is only opened: one that is not a database is refused and left as it is.
// The connection enforces foreign keys, waits up to 5 s on a lock, refuses
// ATTACH and DETACH and loads no extensions.
OpenedDatabase open_database(const std::string& folder, const std::string& name);

// Runs every statement of `sql`; answers SQLite's error text on failure.
std::optional<std::string> exec_sql(sqlite3* db, const char* sql);

}  // namespace lrv::host
