# Writes OUT, a C++ source that holds the bytes of each file in FILES (a
# comma-separated list of paths) under its file name.
string(REPLACE "," ";" files "${FILES}")
set(entries "")
set(arrays "")
set(index 0)
foreach(path IN LISTS files)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char file_${index}[] = {${bytes}0x00};\n")
  string(APPEND entries "    {\"${name}\", {reinterpret_cast<const char*>(file_${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}" "// Generated from the migration files; do not edit.
#include \"host/sql/migrations/migration_files.h\"

#include <stdexcept>
#include <string>
#include <utility>

namespace lrv {

namespace {
${arrays}
const std::pair<std::string_view, std::string_view> files[] = {
${entries}};
}  // namespace

std::string_view migration_file(std::string_view name) {
  for (const auto& [file, text] : files)
    if (file == name) return text;
  throw std::logic_error(\"migration file not embedded: \" + std::string(name));
}

}  // namespace lrv
")
