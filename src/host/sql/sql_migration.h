#pragma once

#include <cstdint>
#include <string>

namespace lrv::host {

// Every migration runs forward; there are no reverse migrations.
enum class MigrationKind { forward };

// One versioned schema step: its statements run once, in version order.
struct Migration {
  std::int64_t version = 0;
  std::string description;
  std::string sql;
  MigrationKind kind = MigrationKind::forward;
};

}  // namespace lrv::host
