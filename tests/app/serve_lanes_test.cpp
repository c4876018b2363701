// The real program in serve mode: SQL calls and short commands answer while a
// reconstruction and a stalled fetch are both in flight, and "cancel_recon"
// still stops the reconstruction.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "lane_fixtures.h"
#include "tests/support/served_program.h"
#include "tests/support/stalled_server.h"
#include "tests/support/temp_folder.h"

namespace {

using nlohmann::json;

bool ready(const std::future<json>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}}; }

}  // namespace

TEST(ServeLanes, SqlAndShortCommandsAnswerWhileLongCallsAreInFlight) {
  lrv::testing::TempFolder dir;
  const auto cache = dir.path() / "cache";
  lrv::testing::write_large_tick_cache(cache);
  auto stalled = std::make_unique<lrv::testing::StalledServer>();
  const std::string base = "http://127.0.0.1:" + std::to_string(stalled->port()) + "/api/studio";
  std::vector<std::string> env = lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata");
  env.push_back("LRV_CLOUD_URL=" + base);
  lrv::testing::ServedProgram program(env);
  ASSERT_TRUE(program.started());
  auto call = [&](const std::string& name, const json& args) { return program.call(name, args, 120); };
  auto call_async = [&](const std::string& name, const json& args) {
    return std::async(std::launch::async, [=] { return call(name, args); });
  };

  ASSERT_EQ(call("plugin%3Asql%7Cload", {{"db", "sqlite:lrv.db"}}), ok("sqlite:lrv.db"));
  auto recon = call_async("duka_reconstruct_ticks", lrv::testing::large_reconstruction(cache));
  json opened = call("plugin%3Ahttp%7Cfetch",
                     {{"method", "GET"}, {"url", base + "/stall"}, {"headers", json::object()}});
  ASSERT_TRUE(opened["ok"]) << opened.dump();
  auto send = call_async("plugin%3Ahttp%7Cfetch_send", {{"rid", opened["value"]["rid"]}});
  stalled->wait_for_requests(1);

  EXPECT_EQ(call("plugin%3Asql%7Cexecute",
                 lrv::testing::sql_statement(
                     "INSERT INTO cloud_cache (kind, items_json, synced_at) VALUES ($1, $2, $3)",
                     {"backtests", "[]", 1})),
            ok({{"rowsAffected", 1}, {"lastInsertId", 1}}));
  EXPECT_EQ(call("plugin%3Asql%7Cselect",
                 lrv::testing::sql_statement("SELECT kind FROM cloud_cache", json::array())),
            ok(json::parse(R"([{"kind": "backtests"}])")));
  EXPECT_TRUE(call("duka_progress", json::object())["ok"]);
  EXPECT_EQ(call("terminal_running", {{"terminalExe", "/nowhere/terminal64.exe"}}), ok(false));
  EXPECT_FALSE(ready(recon));
  EXPECT_FALSE(ready(send));

  // Until the reconstruction has started, a cancel is cleared by its start; so cancel until it answers.
  while (!ready(recon)) EXPECT_EQ(call("cancel_recon", json::object()), ok(nullptr));
  EXPECT_EQ(recon.get(), (json{{"ok", false}, {"error", "cancelled"}}));

  EXPECT_FALSE(ready(send));
  stalled.reset();
  EXPECT_EQ(send.get()["ok"], false);
}
