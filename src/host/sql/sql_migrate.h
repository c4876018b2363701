#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "host/sql/sql_migration.h"

namespace lrv::host {

// The bookkeeping table that records the applied versions.
inline constexpr const char* migrations_table = "_lrv_migrations";

// Compares the recorded versions with `migrations` and applies the missing
// ones in version order, each in its own transaction. Answers the error that
// stopped the run; the versions applied before it stay applied.
std::optional<std::string> run_migrations(sqlite3* db, const std::vector<Migration>& migrations);

// Whether every one of `migrations`, and no other, is recorded as applied as it stands, so that a run
// would change nothing; read only.
bool migrations_recorded(sqlite3* db, const std::vector<Migration>& migrations);

}  // namespace lrv::host
