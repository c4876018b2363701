#include "host/services/builtin_services.h"

#include <gtest/gtest.h>

#include "host/bridge.h"

using namespace lrv::host;
using lrv::config::app_grants;

TEST(Bridge, TheHostsOwnServicesAnswerOrSayNotSupported) {
  lrv::config::AppContext context = lrv::config::build_app_context({});
  Bridge b = build_bridge(HostBuilder{}, context);
  EXPECT_EQ(b.grants, &app_grants());
  EXPECT_EQ(bridge_call(b, "plugin:app|version", {}, {}).value, "0.2.6");
  EXPECT_TRUE(bridge_call(b, "plugin:resources|close", {{"rid", 12345}}, {}).ok);
  for (const char* name : {"plugin:app|bundle_type", "plugin:path|normalize", "plugin:path|resolve"})
    EXPECT_EQ(bridge_call(b, name, {{"path", "/etc"}}, {}).error,
              "Command " + std::string(name) + " is not supported by this host");
}
