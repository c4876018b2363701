#pragma once

#include <string>
#include <vector>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as "metaeditor64.exe /compile:SRC /include:DIR /log:FILE": records its
// arguments in "compiler_args.txt" beside itself, writes the log, and per the
// setting "compile" writes SRC's ".ex5" beside it, naming the script of mql5/ whose text SRC
// holds (script_start.h):
//   ok (default)  writes it and exits 0
//   error_exit    writes it and exits 1
//   fail          writes nothing and exits 1
//   late          exits 0 at once and writes it "late_ms" (default 300) later
//   keep          writes nothing and exits 0 (an old ".ex5" stays as it was)
int run_compiler(const FakeSettings& settings, const std::vector<std::string>& args);

}  // namespace lrv::fake
