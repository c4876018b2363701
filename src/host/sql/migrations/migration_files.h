#pragma once

#include <string_view>

namespace lrv {

// The bytes of one embedded migration file, by file name ("01_initial.sql").
std::string_view migration_file(std::string_view name);

}  // namespace lrv
