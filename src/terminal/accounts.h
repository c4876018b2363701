#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/discovery_records.h"

namespace lrv::discovery {

// The login and server of a log line holding "': authorized on "; none when
// the line names no login digits or no server.
std::optional<std::pair<std::string, std::string>> account_in_line(std::string_view line);

// The accounts named in dataDir/logs/*.log seen within 60 days of `now_ms`,
// newest first; when none is that recent, the 5 most recently seen.
std::vector<AccountEntry> list_accounts_at(const std::string& data_dir, std::uint64_t now_ms);

// The same at the present time.
std::vector<AccountEntry> list_accounts(const std::string& data_dir);

}  // namespace lrv::discovery
