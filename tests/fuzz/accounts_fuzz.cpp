// The accounts of a terminal's journals: any journal gives accounts whose login is digits and
// whose server is trimmed text, each once, no more of them than the journal has lines, and nothing
// is written; the accounts are the journal's own, each login with its whole server.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_files.h"
#include "oracles/files_oracle.h"
#include "oracles/values_oracle.h"
#include "terminal/accounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path data_dir = lrv::fuzzing::run_folder("accounts");
  lrv::fuzzing::write_input(data_dir / "logs" / "20260101.log", data, size);
  const auto before = lrv::fuzzing::files_below(data_dir);
  const auto accounts = lrv::discovery::list_accounts_at(data_dir.string(), 1'767'225'600'000);
  FUZZ_HOLDS(lrv::fuzzing::accounts_breach(size, accounts, before, lrv::fuzzing::files_below(data_dir)));
  FUZZ_HOLDS(lrv::fuzzing::accounts_values_breach(std::string_view(reinterpret_cast<const char*>(data), size),
                                                  accounts));
  return 0;
}
