#pragma once

#include <string>
#include <vector>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as "terminal64.exe /config:FILE": records the run in runs/<pid>/
// beside itself (args.txt: one argument a line; config.ini: the bytes of the
// configuration file; ready: written last), acts on the configuration
// (tester_run.h) and ends when it asks for a shutdown; otherwise stays alive
// until it is ended or "lifetime_ms" (default 30000) has passed.
int run_terminal(const FakeSettings& settings, const std::vector<std::string>& args);

}  // namespace lrv::fake
