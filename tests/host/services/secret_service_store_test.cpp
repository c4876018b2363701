#include <gtest/gtest.h>

#include <cstdlib>

#include "host/bridge.h"
#include "host/services/credentials_service.h"

using namespace lrv::host;

namespace {

bool secret_service_running() {
  const char* v = std::getenv("LRV_SECRET_SERVICE");
  return v && std::string(v) == "1";
}

}  // namespace

// Runs inside with_secret_service.sh: a private D-Bus session with gnome-keyring.
TEST(SecretServiceStore, RoundTripThroughTheRealStore) {
  if (!secret_service_running()) GTEST_SKIP() << "no Secret Service could be started here";
  Bridge b;
  register_service(b.services, make_credentials_service());
  auto call = [&](const std::string& op, nlohmann::json args) {
    return bridge_call(b, "plugin:credentials|" + op, args, {});
  };
  Answer none = call("get", nlohmann::json::object());
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.value, nullptr);
  ASSERT_TRUE(call("set", {{"value", "lrv_live_first"}}).ok);
  ASSERT_TRUE(call("set", {{"value", "lrv_live_second ünïcode"}}).ok);
  EXPECT_EQ(call("get", nlohmann::json::object()).value, "lrv_live_second ünïcode");

  // The entry sits under our schema's attribute, so another program's entry of
  // the same name is not ours, and ours is the only one the service can reach.
  CredentialStore store = secret_service_store();
  EXPECT_EQ(store.load("lrv.other").value, std::nullopt);
  EXPECT_EQ(store.load(api_key_entry).value, "lrv_live_second ünïcode");

  ASSERT_TRUE(call("delete", nlohmann::json::object()).ok);
  EXPECT_EQ(call("get", nlohmann::json::object()).value, nullptr);
  EXPECT_TRUE(call("delete", nlohmann::json::object()).ok);
}
