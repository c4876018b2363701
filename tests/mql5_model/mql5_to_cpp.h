#pragma once

#include <string>
#include <string_view>

namespace lrv::mql5 {

// The C++ text of an MQL5 script, compiled against mql5.h: the script's functions in the
// namespace lrv::mql5::scripts::<name>_text, lrv::mql5::scripts::<name>() that runs its
// OnStart, and <name>_source() that answers the script's text (without byte-order mark). Only the MQL5 forms
// the scripts use are turned: "#property" lines become constants, "input" parameters plain globals, `T
// name[]` and `T &name[]` dynamic arrays, string literals strings (so literals join with "+" and numbers join
// as text), D'yyyy.mm.dd hh:mi' literals numbers, and `long` the 64-bit integer it is in MQL5. Each line
// stays on its own line.
std::string mql5_to_cpp(std::string_view source, const std::string& name, const std::string& source_path);

}  // namespace lrv::mql5
