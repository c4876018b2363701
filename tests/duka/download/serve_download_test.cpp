// A download through the real program in serve mode, from the loopback feed.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "tests/duka/bi5_fixtures.h"
#include "tests/duka/feed_server.h"
#include "tests/duka/utc_time.h"
#include "tests/support/served_program.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using lrv::testing::TempFolder;
using json = nlohmann::ordered_json;

namespace {

class ServedDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    body_ = lzma_pack(tick_bytes(synthetic_ticks(25, 108000)));
    feed_.fallback([this](const std::string& path) {
      return path.rfind("/EURUSD/", 0) == 0 ? body_reply(body_) : status_reply(404);
    });
    program_ = std::make_unique<lrv::testing::ServedProgram>(env());
    ASSERT_TRUE(program_->started());
  }

  std::vector<std::string> env() {
    auto env = lrv::testing::own_folders(dir_.path() / "home", dir_.path() / "appdata");
    env.push_back("LRV_FEED_URL=" + feed_.base_url());
    return env;
  }

  json call(const std::string& name, const json& args = json::object()) { return program_->call(name, args); }

  json wait_done(uint64_t id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const json progress = call("duka_progress");
      for (const auto& job : progress["value"])
        if (job["id"] == id && job["status"] != "pending" && job["status"] != "running") return job;
      if (std::chrono::steady_clock::now() > deadline) return json{{"status", "timed out"}};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  json enqueue(int64_t from, int64_t to, const std::string& symbol = "EURUSD") {
    return call("duka_enqueue", {{"symbol", symbol},
                                 {"point", 1e5},
                                 {"fromUnix", from},
                                 {"toUnix", to},
                                 {"destDir", cache()},
                                 {"threads", 4},
                                 {"kind", "ticks"}});
  }

  std::string cache() const { return (dir_.path() / "cache").string(); }

  TempFolder dir_;
  FeedServer feed_;
  std::vector<unsigned char> body_;
  std::unique_ptr<lrv::testing::ServedProgram> program_;
};

}  // namespace

TEST_F(ServedDownload, QueuesPollsToDoneAndFindsTheHourFiles) {
  const int64_t from = utc(2024, 3, 5, 10);
  const json queued = enqueue(from, from + 5 * 3600);
  ASSERT_EQ(queued["value"].dump(), R"({"id":1})") << queued.dump();
  const json job = wait_done(1);
  EXPECT_EQ(job.dump(), json({{"id", 1},
                              {"symbol", "EURUSD"},
                              {"kind", "ticks"},
                              {"status", "done"},
                              {"total_hours", 6},
                              {"done_hours", 6},
                              {"ticks", 150},
                              {"bytes", 6 * body_.size()},
                              {"cur_unix", from + 5 * 3600},
                              {"error", ""},
                              {"failed_hours", 0},
                              {"cached_hours", 0},
                              {"waiting", ""},
                              {"left_s", nullptr},
                              {"doubted", json::array()}})
                            .dump());
  for (int hour = 10; hour <= 15; ++hour) {
    auto ticks = read_tick_file(tick_file_path(cache(), "EURUSD", 2024, 2, 5, hour));
    ASSERT_TRUE(ticks) << ticks.error;
    EXPECT_EQ(ticks.value->size(), 25u);
  }
  const json coverage =
      call("duka_coverage", {{"symbol", "EURUSD"}, {"destDir", cache()}, {"kind", "ticks"}});
  EXPECT_EQ(coverage["value"]["hours_with_data"], 6);
  EXPECT_EQ(coverage["value"]["first_unix"], from);
  EXPECT_EQ(call("duka_scan_dir", {{"destDir", cache()}})["value"]["symbols"][0]["feed"], "EURUSD");
  EXPECT_EQ(call("duka_clear_finished")["value"], true);
  EXPECT_EQ(call("duka_progress")["value"], json::array());
}

TEST_F(ServedDownload, CancelAllWhileIdleDoesNotCancelTheNextJob) {
  EXPECT_EQ(call("duka_cancel_all")["value"], true);
  const int64_t from = utc(2024, 3, 6);
  ASSERT_TRUE(enqueue(from, from + 3600)["ok"]);
  EXPECT_EQ(wait_done(1)["status"], "done");
  EXPECT_TRUE(std::filesystem::exists(tick_file_path(cache(), "EURUSD", 2024, 2, 6, 1)));
}

TEST_F(ServedDownload, HoursWithoutDataAreNotFetchedTwice) {
  const int64_t from = utc(2024, 3, 7);
  ASSERT_TRUE(enqueue(from, from + 2 * 3600, "GBPUSD")["ok"]);
  const json first = wait_done(1);
  EXPECT_EQ(first["status"], "done");
  EXPECT_EQ(first["ticks"], 0);
  const auto asked = feed_.requests().size();
  ASSERT_TRUE(enqueue(from, from + 2 * 3600, "GBPUSD")["ok"]);
  EXPECT_EQ(wait_done(2)["status"], "done");
  EXPECT_EQ(feed_.requests().size(), asked);
  EXPECT_EQ(std::filesystem::file_size(tick_file_path(cache(), "GBPUSD", 2024, 2, 7, 0)), 4u);
}

TEST_F(ServedDownload, DefaultDirAndArgumentErrors) {
  std::filesystem::create_directories(dir_.path() / "home/Documents");
  EXPECT_EQ(call("duka_default_dir")["value"],
            (dir_.path() / "home/Documents/LorvaneStudio/DukascopyData").string());
  EXPECT_EQ(call("duka_reorder", {{"id", 1}, {"toIndex", -1}})["ok"], false);
  const json refused = call("duka_remove_job");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(
      refused["error"],
      "invalid args `id` for command `duka_remove_job`: command duka_remove_job missing required key id");
}

TEST_F(ServedDownload, FirstQuoteAsksTheConfiguredFeed) {
  const json found = call("duka_first_quote", {{"symbol", "EURUSD"}});
  EXPECT_EQ(found["value"], utc(2003, 1, 1)) << found.dump();
  EXPECT_EQ(feed_.count("/EURUSD/2003/10/03/12h_ticks.bi5"), 1u);
  const json none = call("duka_first_quote", {{"symbol", "GBPUSD"}});
  EXPECT_TRUE(none["ok"]);
  EXPECT_TRUE(none["value"].is_null()) << none.dump();
  EXPECT_EQ(feed_.count("/GBPUSD/2012/10/01/12h_ticks.bi5"), 1u);
}

TEST_F(ServedDownload, FirstQuoteStopsAtACancelGivenWhileItRuns) {
  // A cancel given before the probe is not for it.
  EXPECT_EQ(call("duka_cancel")["value"], true);
  EXPECT_EQ(call("duka_first_quote", {{"symbol", "EURUSD"}})["value"], utc(2003, 1, 1));

  feed_.script("/USDJPY/2003/10/03/12h_ticks.bi5", {Reply{200, {}, Reply::Action::hang, 0, {}}});
  auto probe = std::async(std::launch::async, [this] {
    return call("duka_first_quote", {{"symbol", "USDJPY"}});
  });
  while (feed_.count("/USDJPY/2003/10/03/12h_ticks.bi5") == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(call("duka_cancel")["value"], true);
  const json stopped = probe.get();
  EXPECT_EQ(stopped["ok"], false);
  EXPECT_EQ(stopped["error"], "cancelled");
  EXPECT_EQ(feed_.count("/USDJPY/2003/10/03/12h_ticks.bi5"), 1u);
  EXPECT_EQ(feed_.count("/USDJPY/2004/10/01/12h_ticks.bi5"), 0u);
}

TEST_F(ServedDownload, FirstQuoteCancelAlsoStopsTheProbesStillWaitingForAWorker) {
  const std::string first = "/USDJPY/2003/10/03/12h_ticks.bi5";
  feed_.script(first, {Reply{200, {}, Reply::Action::hang, 0, {}}});
  // More probes than the network pool has workers: the last ones wait for one.
  std::vector<std::future<json>> probes;
  for (int i = 0; i < 24; ++i)
    probes.push_back(std::async(std::launch::async, [this] {
      return call("duka_first_quote", {{"symbol", "USDJPY"}});
    }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (feed_.count(first) < 16 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(feed_.count(first), 16u);
  // Long enough for every probe's call to have been taken by the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(call("duka_first_quote_cancel")["value"], true);
  for (auto& probe : probes) {
    ASSERT_EQ(probe.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const json stopped = probe.get();
    EXPECT_EQ(stopped["ok"], false);
    EXPECT_EQ(stopped["error"], "cancelled");
  }
  EXPECT_EQ(feed_.count(first), 16u);
  EXPECT_EQ(feed_.count("/USDJPY/2004/10/01/12h_ticks.bi5"), 0u);
  // A probe asked for after the cancel runs.
  EXPECT_EQ(call("duka_first_quote", {{"symbol", "EURUSD"}})["value"], utc(2003, 1, 1));
}

TEST_F(ServedDownload, FirstQuoteLeavesTheLongWorkLaneFreeAndStopsAtItsOwnCancel) {
  feed_.script("/USDJPY/2003/10/03/12h_ticks.bi5", {Reply{200, {}, Reply::Action::hang, 0, {}}});
  auto probe = std::async(std::launch::async, [this] {
    return call("duka_first_quote", {{"symbol", "USDJPY"}});
  });
  while (feed_.count("/USDJPY/2003/10/03/12h_ticks.bi5") == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A long-work command answers while the probe waits on the feed.
  auto size = std::async(std::launch::async, [this] {
    return call("duka_total_size", {{"destDir", cache()}});
  });
  ASSERT_EQ(size.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(size.get()["value"], 0);

  // The probe's own cancel leaves a running download alone.
  const int64_t from = utc(2024, 3, 5, 10);
  Reply slow = body_reply(body_);
  slow.delay_ms = 300;
  feed_.script("/EURUSD/2024/02/05/10h_ticks.bi5", {slow});
  const json queued = enqueue(from, from + 2 * 3600);
  EXPECT_EQ(call("duka_first_quote_cancel")["value"], true);
  const json stopped = probe.get();
  EXPECT_EQ(stopped["ok"], false);
  EXPECT_EQ(stopped["error"], "cancelled");
  const json job = wait_done(queued["value"]["id"].get<uint64_t>());
  EXPECT_EQ(job["status"], "done") << job.dump();
  EXPECT_EQ(job["done_hours"], 3);
}

TEST(ServedProxy, AProxyThatRefusesTheTunnelEndsTheDownloadAndTheFirstQuoteInOneLine) {
  // The program takes the proxy from its environment, as libcurl reads it.
  RawListener proxy([](const std::string&) { return proxy_refusal(407); });
  HttpsProxyEnv env(proxy.address());
  TempFolder dir;
  auto vars = lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata");
  vars.push_back("LRV_FEED_URL=https://datafeed.invalid/datafeed");
  lrv::testing::ServedProgram program(vars);
  ASSERT_TRUE(program.started());
  const std::string line =
      "the feed cannot be reached: the proxy " + proxy.address() + " refused the tunnel (HTTP 407)";

  const json quote = program.call("duka_first_quote", {{"symbol", "EURUSD"}});
  EXPECT_EQ(quote["error"], line) << quote.dump();
  EXPECT_EQ(proxy.requests().size(), 1u);

  const json id = program.call("duka_enqueue", {{"symbol", "EURUSD"},
                                                {"point", 1e5},
                                                {"fromUnix", utc(2024, 5, 28)},
                                                {"toUnix", utc(2024, 5, 28, 23, 59, 59)},
                                                {"destDir", (dir.path() / "cache").string()},
                                                {"threads", 4},
                                                {"kind", "ticks"}});
  ASSERT_TRUE(id["ok"]) << id.dump();
  json job;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    const json progress = program.call("duka_progress");
    for (const auto& j : progress["value"])
      if (j["id"] == id["value"]["id"]) job = j;
    if (job.contains("status") && job["status"] != "pending" && job["status"] != "running") break;
  }
  EXPECT_EQ(job["status"], "error") << job.dump();
  EXPECT_EQ(job["error"], line) << job.dump();
  EXPECT_EQ(job["failed_hours"], 1) << job.dump();
  EXPECT_LE(proxy.requests().size(), 1u + 4u) << "each worker asked once at most";
}
