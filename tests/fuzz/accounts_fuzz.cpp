// The accounts of a terminal's journals: any journal gives accounts whose login is digits and
// whose server is text, no more of them than the journal has lines, and nothing is written.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "discovery/accounts.h"
#include "fuzz_files.h"
#include "lib/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path data_dir = lrv::fuzzing::run_folder("accounts");
  lrv::fuzzing::write_input(data_dir / "logs" / "20260101.log", data, size);
  const auto before = lrv::fuzzing::files_below(data_dir);
  const auto accounts = lrv::discovery::list_accounts_at(data_dir.string(), 1'767'225'600'000);
  FUZZ_CHECK(accounts.size() <= size / 2 + 1);
  for (const auto& a : accounts) {
    FUZZ_CHECK(!a.login.empty() &&
               std::all_of(a.login.begin(), a.login.end(), [](char c) { return c >= '0' && c <= '9'; }));
    FUZZ_CHECK(!a.server.empty() && lrv::is_utf8(a.server));
  }
  FUZZ_CHECK(lrv::fuzzing::files_below(data_dir) == before);
  return 0;
}
