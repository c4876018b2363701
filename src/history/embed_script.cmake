# Writes OUT, a C++ source whose function NAME answers the bytes of the file IN.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.
#include <string_view>

namespace lrv::history {

namespace {
const unsigned char bytes[] = {${bytes}0x00};
}  // namespace

std::string_view ${NAME}() { return {reinterpret_cast<const char*>(bytes), ${size}}; }

}  // namespace lrv::history
")
