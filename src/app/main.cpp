#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "app/run.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: lorvane-studio [--serve [--port N]]\n");
  return 2;
}

// The program entry: names the main thread, runs start-up, and turns an
// escaped failure into exit code 101.
int app_main(int argc, char** argv) {
  prctl(PR_SET_NAME, "main");
  lrv::host::HostOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--serve") {
      options.serve = true;
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return usage();
      options.port = static_cast<int>(port);
    } else {
      return usage();
    }
  }
  options.announce = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  try {
    lrv::run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread 'main' panicked: %s\n", e.what());
    std::fflush(stderr);
    return lrv::start_up_failure_exit;
  }
}

}  // namespace

int main(int argc, char** argv) { return app_main(argc, argv); }
