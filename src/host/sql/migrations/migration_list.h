#pragma once

#include <vector>

#include "host/sql/sql_migration.h"

namespace lrv {

// The database's migrations, versions 1 to 10 in order, with their texts as stored in the files.
std::vector<host::Migration> migration_list();

}  // namespace lrv
