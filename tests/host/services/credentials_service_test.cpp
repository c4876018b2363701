#include "host/services/credentials_service.h"

#include <gtest/gtest.h>

#include <map>

#include "host/bridge.h"

using namespace lrv::host;

namespace {

// An in-memory store behind the same interface; `fail` makes every call fail.
struct MemoryStore {
  std::map<std::string, std::string> entries;
  bool fail = false;

  CredentialStore store() {
    return {[this](const std::string& entry) -> SecretResult {
              if (fail) return {false, std::nullopt, "credential store: locked"};
              auto it = entries.find(entry);
              return {true, it == entries.end() ? std::nullopt : std::optional<std::string>(it->second), {}};
            },
            [this](const std::string& entry, const std::string& secret) -> SecretResult {
              if (fail) return {false, std::nullopt, "credential store: locked"};
              entries[entry] = secret;
              return {};
            },
            [this](const std::string& entry) -> SecretResult {
              if (fail) return {false, std::nullopt, "credential store: locked"};
              entries.erase(entry);
              return {};
            }};
  }
};

}  // namespace

TEST(Credentials, RoundTripOnTheOneEntry) {
  MemoryStore memory;
  Bridge b;
  register_service(b.services, make_credentials_service(memory.store()));
  auto call = [&](const std::string& op, nlohmann::json args) {
    return bridge_call(b, "plugin:credentials|" + op, args, {});
  };
  EXPECT_EQ(call("get", nlohmann::json::object()).value, nullptr);
  ASSERT_TRUE(call("set", {{"value", "lrv_live_abc"}}).ok);
  EXPECT_EQ(call("get", nlohmann::json::object()).value, "lrv_live_abc");
  // No argument can name another entry.
  ASSERT_TRUE(call("set", {{"value", "second"}, {"entry", "other"}, {"name", "other"}}).ok);
  EXPECT_EQ(memory.entries, (std::map<std::string, std::string>{{"lrv.cloud.apiKey", "second"}}));
  ASSERT_TRUE(call("delete", {{"entry", "lrv.cloud.apiKey"}}).ok);
  EXPECT_EQ(call("get", nlohmann::json::object()).value, nullptr);
  EXPECT_TRUE(call("delete", nlohmann::json::object()).ok);
  EXPECT_TRUE(memory.entries.empty());
}

TEST(Credentials, RefusesEmptyValuesAndNeverEchoesTheKey) {
  MemoryStore memory;
  Bridge b;
  register_service(b.services, make_credentials_service(memory.store()));
  for (const nlohmann::json& args :
       {nlohmann::json::object(), nlohmann::json{{"value", ""}}, nlohmann::json{{"value", 42}}})
    EXPECT_EQ(bridge_call(b, "plugin:credentials|set", args, {}).error,
              "invalid args: value must be a non-empty text");
  memory.fail = true;
  Answer a = bridge_call(b, "plugin:credentials|set", {{"value", "lrv_live_secret"}}, {});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "credential store: locked");
  EXPECT_EQ(bridge_call(b, "plugin:credentials|list", {}, {}).error,
            "Command plugin:credentials|list not allowed by ACL");
  CallContext remote;
  remote.local_page = false;
  EXPECT_EQ(bridge_call(b, "plugin:credentials|get", {}, remote).error,
            "Command plugin:credentials|get not allowed by ACL");
}
