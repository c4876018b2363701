/*
 * Opens a database in steps whose order matters: the path is checked, the handle is opened and
 * restricted, the schema is read, and only then are settings applied that may write to the file.
 * Each failure returns through `refused` with a null connection and a message, and the Connection
 * closes whatever handle was already open.
 */
#include "host/sql_connection.h"

#include <filesystem>
#include <system_error>

namespace lrv::host {

namespace {

namespace fs = std::filesystem;

constexpr int busy_timeout_ms = 5000;

// The page's statements must not reach files other than the database.
int deny_attach(void*, int action, const char*, const char*, const char*, const char*) {
  // SQLite asks this while it compiles a statement, so a denied one fails at prepare and never
  // runs.
  return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

OpenedDatabase refused(std::string error) { return {nullptr, std::move(error)}; }

}  // namespace

std::optional<std::string> exec_sql(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::string(sqlite3_errmsg(db));
  return std::nullopt;
}

OpenedDatabase open_database(const std::string& folder, const std::string& name) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return refused("unable to create the folder " + folder + ": " + ec.message());

  std::string path = (fs::path(folder) / name).string();
  std::string prefix = "unable to open the database " + path + ": ";
  fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return refused(prefix + ec.message());
  bool exists = fs::exists(status);
  if (exists && !fs::is_regular_file(status)) return refused(prefix + "not a regular file");

  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Takes ownership before the result is checked, since SQLite usually hands out a handle even
  // when opening fails, and that handle must be closed too.
  Connection db(raw);
  if (rc != SQLITE_OK) return refused(prefix + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));

  sqlite3_busy_timeout(db.get(), busy_timeout_ms);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_set_authorizer(db.get(), deny_attach, nullptr);

  // Reading the schema makes SQLite check the file header before anything is written.
  if (auto error = exec_sql(db.get(), "SELECT count(*) FROM sqlite_master")) return refused(prefix + *error);
  // The journal mode is stored in the file, so an existing database keeps its own; foreign key
  // enforcement belongs to the connection and is set on every open.
  if (!exists) {
    if (auto error = exec_sql(db.get(), "PRAGMA journal_mode = WAL")) return refused(prefix + *error);
  }
  if (auto error = exec_sql(db.get(), "PRAGMA foreign_keys = ON")) return refused(prefix + *error);
  return {std::move(db), {}};
}

}  // namespace lrv::host
