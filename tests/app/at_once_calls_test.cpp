// The page's serve-mode transport keeps a connection free for the calls the
// host answers at once; its list of them must be the host's own.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/command_table.h"
#include "app/dispatch.h"
#include "host/call_lanes.h"

TEST(AtOnceCalls, ThePageListsExactlyTheCallsTheHostAnswersAtOnce) {
  std::ifstream file(LRV_PAGE_AT_ONCE_CALLS);
  ASSERT_TRUE(file) << LRV_PAGE_AT_ONCE_CALLS;
  const std::set<std::string> page = nlohmann::json::parse(file).get<std::set<std::string>>();
  std::set<std::string> host;
  for (const auto& [name, entry] : lrv::command_table())
    if (entry.lane == lrv::host::Lane::at_once) host.emplace(name);
  // Host services have no table; each one the page lists must answer at once, and the updater's
  // event collector does.
  for (const std::string& name : page)
    if (name.starts_with("plugin:") &&
        lrv::host::lane_of_call(name, lrv::command_lane) == lrv::host::Lane::at_once)
      host.insert(name);
  EXPECT_TRUE(host.count("plugin:channel|take"));
  EXPECT_EQ(page, host);
}
