#pragma once

#include <string>
#include <vector>

#include "host/service_registry.h"
#include "host/sql/sql_migration.h"

namespace lrv::host {

// What the program gives the SQL service: the one database it serves and its migrations.
struct SqlSettings {
  std::string url;         // "sqlite:" + file name, e.g. "sqlite:lrv.db"
  std::string app_folder;  // the folder under the configuration home that holds the file
  std::vector<Migration> migrations;
  // the damage check of the file begins on a thread of its own as the service is made, so that the
  // first load, which waits for its finding, finds it done or under way
  bool check_at_start = false;
};

// The "sql" service: load, select, execute, batch and close on the configured
// database. Nothing but the damage check (with `check_at_start`) touches the disk
// until the first load, which creates the file and runs the migrations that it
// has not had yet, once per process.
HostService make_sql_service(SqlSettings settings);

}  // namespace lrv::host
