#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/service_registry.h"
#include "host/sql/sql_health.h"
#include "host/sql/sql_migration.h"

namespace lrv::host {

// What the program gives the SQL service: the one database it serves and its migrations.
struct SqlSettings {
  std::string url;         // "sqlite:" + file name, e.g. "sqlite:lrv.db"
  std::string app_folder;  // the folder under the configuration home that holds the file
  std::vector<Migration> migrations;
  // the damage check of the file begins on a thread of its own as the service is made; while it runs,
  // the first load of a file that has had every migration opens only the readers, and the first call
  // that needs the writer (a write, a read of its TEMP tables) waits for the check's finding
  bool check_at_start = false;
  // the damage check of the file at the path: the error that names the damage, or none
  std::function<std::optional<std::string>(const std::string& path)> check = damaged_database;
};

// The "sql" service: load, select, execute, batch and close on the configured
// database. Nothing but the damage check (with `check_at_start`) touches the disk
// until the first load, which creates the file and runs the migrations that it
// has not had yet, once per process; a damaged file is never written to.
HostService make_sql_service(SqlSettings settings);

}  // namespace lrv::host
