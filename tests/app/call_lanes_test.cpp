// The program's command table, SQL service and HTTP service behind the call
// queue: SQL calls and short commands answer while a reconstruction and a
// stalled fetch are both in flight.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "app/dispatch.h"
#include "host/call_queue.h"
#include "host/cloud_endpoint.h"
#include "host/net/http_service.h"
#include "host/picked_paths.h"
#include "host/sql/migrations/migration_list.h"
#include "host/sql/sql_service.h"
#include "lane_fixtures.h"
#include "lib/recon_cancel.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stalled_server.h"
#include "tests/support/temp_folder.h"

namespace {

using lrv::host::Answer;
using nlohmann::json;

bool ready(const std::future<Answer>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class CallLanes : public ::testing::Test {
 protected:
  void SetUp() override {
    lrv::testing::write_large_tick_cache(cache());
    lrv::host::Bridge bridge;
    lrv::host::register_service(
        bridge.services,
        lrv::host::make_sql_service({"sqlite:lrv.db", "com.lorvane.studio", lrv::migration_list()}));
    lrv::host::register_service(
        bridge.services, lrv::host::make_http_service(lrv::host::parse_cloud_endpoint(stalled_base())));
    bridge.handler = lrv::dispatch_command;
    queue_ = std::make_unique<lrv::host::CallQueue>(std::move(bridge), lrv::command_lane);
  }

  std::future<Answer> submit(const std::string& name, json args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    queue_->submit(name, std::move(args), {}, [promise](Answer a) { promise->set_value(std::move(a)); });
    return answer;
  }

  std::filesystem::path cache() const { return dir_.path() / "cache"; }
  std::string stalled_base() const {
    return "http://127.0.0.1:" + std::to_string(stalled_->port()) + "/api/studio";
  }

  lrv::testing::TempFolder dir_;
  lrv::testing::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  std::unique_ptr<lrv::testing::StalledServer> stalled_ = std::make_unique<lrv::testing::StalledServer>();
  std::unique_ptr<lrv::host::CallQueue> queue_;
};

}  // namespace

TEST_F(CallLanes, SqlAndShortCommandsAnswerWhileLongCallsAreInFlight) {
  ASSERT_TRUE(submit("plugin:sql|load", {{"db", "sqlite:lrv.db"}}).get().ok);

  // The reconstruction clears the flag when it starts.
  lrv::recon_cancel.store(true);
  auto recon = submit("duka_reconstruct_ticks", lrv::testing::large_reconstruction(cache()));
  while (lrv::recon_cancel.load() && !ready(recon)) std::this_thread::yield();
  ASSERT_FALSE(ready(recon)) << recon.get().error;

  Answer opened = submit("plugin:http|fetch",
                         {{"method", "GET"}, {"url", stalled_base() + "/stall"}, {"headers", json::object()}})
                      .get();
  ASSERT_TRUE(opened.ok) << opened.error;
  auto send = submit("plugin:http|fetch_send", {{"rid", opened.value["rid"]}});
  stalled_->wait_for_requests(1);

  // A write, then a read sent once it has answered: the read sees the write.
  auto write = submit(
      "plugin:sql|execute",
      lrv::testing::sql_statement("INSERT INTO cloud_cache (kind, items_json, synced_at) VALUES ($1, $2, $3)",
                                  {"backtests", "[]", 1}));
  EXPECT_EQ(write.get().value, (json{{"rowsAffected", 1}, {"lastInsertId", 1}}));
  auto read =
      submit("plugin:sql|select", lrv::testing::sql_statement("SELECT kind FROM cloud_cache", json::array()));
  EXPECT_EQ(json::parse(read.get().value_text), json::parse(R"([{"kind": "backtests"}])"));
  Answer progress = submit("duka_progress", json::object()).get();
  EXPECT_TRUE(progress.ok) << progress.error;
  EXPECT_EQ(submit("terminal_running", {{"terminalExe", "/nowhere/terminal64.exe"}}).get().value_text,
            "false");

  EXPECT_FALSE(ready(recon));
  EXPECT_FALSE(ready(send));

  // Answered before submit returns, and the reconstruction stops.
  auto cancel = submit("cancel_recon", json::object());
  ASSERT_TRUE(ready(cancel));
  EXPECT_TRUE(cancel.get().ok);
  EXPECT_EQ(recon.get().error, "cancelled");

  EXPECT_FALSE(ready(send));
  stalled_.reset();
  EXPECT_FALSE(send.get().ok);
}

// A report read and decoded whole runs beside the command lane: a short command sent after it
// answers before it does.
TEST_F(CallLanes, AShortCommandAnswersWhileALargeReportIsRead) {
  const auto report = dir_.path() / "Large.htm";
  {
    std::ofstream out(report, std::ios::binary);
    out << "\xFF\xFE";
    const std::string row("<\0t\0d\0>\0x\0<\0/\0t\0d\0>\0", 20);
    for (int i = 0; i < 4'000'000; ++i) out << row;
  }
  lrv::host::remember_picked(report.string());
  auto read = submit("read_report_file", {{"path", report.string()}});
  Answer progress = submit("duka_progress", json::object()).get();
  EXPECT_TRUE(progress.ok) << progress.error;
  EXPECT_FALSE(ready(read)) << "the short command waited behind the read";
  Answer text = read.get();
  ASSERT_TRUE(text.ok) << text.error;
  EXPECT_EQ(text.value.get_ref<const std::string&>().size(), 40'000'000u);
}
