// A tester run's record as another instance, a crash or a damaged disk may leave it: any bytes give
// no run, or a run of the data folder asked for, and the list of every run holds no other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz_files.h"
#include "oracles/text_readers_oracle.h"
#include "terminal/started_runs.h"

namespace {

const std::string data_dir = "/nowhere/lrv-fuzz/data";

// The record's file, made once by a real record in a configuration home of the run's own.
const std::filesystem::path& record_file() {
  static const std::filesystem::path file = [] {
    auto home = lrv::fuzzing::run_folder("started_run");
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    lrv::StartedRun run;
    run.data_dir = data_dir;
    FUZZ_CHECK(lrv::record_started_run(run).ok());
    for (const auto& found : lrv::fuzzing::files_below(home)) {
      if (found.extension() == ".json") return found;
    }
    FUZZ_CHECK(false);
    return std::filesystem::path();
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lrv::fuzzing::write_input(record_file(), data, size);
  FUZZ_HOLDS(lrv::fuzzing::started_run_breach(lrv::started_run_of(data_dir), data_dir));
  for (const auto& run : lrv::started_runs()) {
    FUZZ_HOLDS(lrv::fuzzing::started_run_breach(run, run.data_dir));
  }
  return 0;
}
