// A tester run's record as another instance, a crash or a damaged disk may leave it: any bytes give
// no run, or a run of the data folder asked for, and the list of every run holds no other; a run
// holds the record's values, each field its own, and a record with a number out of range gives none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "fuzz_files.h"
#include "oracles/text_readers_oracle.h"
#include "oracles/values_oracle.h"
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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto run = lrv::started_run_of(data_dir);
  FUZZ_HOLDS(lrv::fuzzing::started_run_breach(run, data_dir));
  FUZZ_HOLDS(lrv::fuzzing::started_run_values_breach(bytes, run, data_dir));
  for (const auto& listed : lrv::started_runs()) {
    FUZZ_HOLDS(lrv::fuzzing::started_run_breach(listed, listed.data_dir));
    FUZZ_HOLDS(lrv::fuzzing::started_run_values_breach(bytes, listed, std::nullopt));
  }
  return 0;
}
