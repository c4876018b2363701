// The call queue's lanes with a bridge of stand-ins: which lane a call takes,
// that a lane never waits on another, and the order within each lane.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/call_queue.h"

using namespace lrv::host;

namespace {

Lane test_lanes(std::string_view name) {
  if (name == "flag") return Lane::at_once;
  if (name.starts_with("long")) return Lane::long_work;
  return Lane::command;
}

// A gate that calls wait on until the test opens it.
struct Gate {
  std::promise<void> open_;
  std::shared_future<void> opened = open_.get_future().share();
  std::once_flag once_;
  void open() {
    std::call_once(once_, [this] { open_.set_value(); });
  }
};

// Only guards against a hang: a call that waits on another lane never answers.
Answer answer_of(std::future<Answer>& f) {
  if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer: the call waits behind another lane";
    return failure("no answer");
  }
  return f.get();
}

// Stand-ins: "sql" keeps rows in order of its calls (an execute with "held" first waits on its
// gate), "http" sends wait on a
// gate named by the rid, commands "long*" and "hold" wait on their gates, and
// every call's start and end are logged.
class Lanes : public ::testing::Test {
 protected:
  Lanes() {
    for (int rid = 1; rid <= 6; ++rid) sends_[rid];
    Bridge b;
    register_service(b.services,
                     {"sql",
                      [this](std::string_view op, const nlohmann::json& args, const CallContext&) {
                        if (op == "execute" && args.contains("held")) write_.opened.wait();
                        if (op == "select" && args.contains("held")) read_.opened.wait();
                        std::lock_guard lock(mutex_);
                        if (op == "execute") rows_.push_back(args.at("n").get<int>());
                        return success(rows_);
                      },
                      {}});
    register_service(b.services,
                     {"http",
                      [this](std::string_view op, const nlohmann::json& args, const CallContext&) {
                        if (op == "fetch_send") sends_.at(args.at("rid").get<int>()).opened.wait();
                        log(std::string(op) + " " + args.at("rid").dump());
                        return success(nullptr);
                      },
                      {}});
    b.handler = [this](CommandCall call) {
      log(call.name + " starts");
      if (call.name == "hold") hold_.opened.wait();
      if (call.name == "long") long_.opened.wait();
      log(call.name + " ends");
      call.respond(success(call.name));
      return true;
    };
    queue_ = std::make_unique<CallQueue>(std::move(b), test_lanes);
  }

  std::future<Answer> submit(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    queue_->submit(name, std::move(args), {}, [promise](Answer a) { promise->set_value(std::move(a)); });
    return answer;
  }

  void log(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
  }
  std::vector<std::string> logged() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  std::mutex mutex_;
  std::vector<int> rows_;
  std::vector<std::string> log_;
  Gate hold_, long_, write_, read_;
  std::map<int, Gate> sends_;
  // Declared last, so its threads end before the gates and logs they use go.
  std::unique_ptr<CallQueue> queue_;

  // A failed test leaves no call waiting, so the queue's threads can end.
  void TearDown() override {
    hold_.open();
    long_.open();
    write_.open();
    read_.open();
    for (auto& [rid, gate] : sends_) gate.open();
  }
};

}  // namespace

TEST(LaneOfCall, PicksTheLaneByServiceOperationOrCommand) {
  struct Case {
    const char* name;
    Lane lane;
  };
  for (Case c : {
           Case{"plugin:sql|select", Lane::sql_read},
           Case{"plugin:sql|execute", Lane::sql},
           Case{"plugin:sql|load", Lane::sql},
           Case{"plugin:sql|anything", Lane::sql},
           Case{"plugin:http|fetch_send", Lane::network},
           Case{"plugin:http|fetch_read_body", Lane::network},
           Case{"plugin:updater|check", Lane::network},
           Case{"plugin:updater|download", Lane::network},
           Case{"plugin:updater|download_and_install", Lane::network},
           Case{"plugin:updater|install", Lane::command},
           Case{"plugin:channel|take", Lane::at_once},
           Case{"plugin:http|fetch", Lane::command},
           Case{"plugin:http|fetch_cancel", Lane::command},
           Case{"plugin:dialog|open", Lane::command},
           Case{"plugin:fs|read_text_file", Lane::command},
           Case{"plugin:credentials|get", Lane::command},
           Case{"plugin:process|restart", Lane::command},
           Case{"plugin:sqlite|select", Lane::command},
           Case{"plugin:channel|other", Lane::command},
           Case{"flag", Lane::at_once},
           Case{"long_one", Lane::long_work},
           Case{"short", Lane::command},
           Case{"plugin:sql", Lane::command},
       }) {
    EXPECT_EQ(lane_of_call(c.name, test_lanes), c.lane) << c.name;
  }
}

TEST_F(Lanes, SqlAndShortCallsAnswerWhileLongWorkAndSendsWait) {
  auto long_call = submit("long");
  auto send = submit("plugin:http|fetch_send", {{"rid", 1}});
  auto write = submit("plugin:sql|execute", {{"n", 7}});
  EXPECT_EQ(answer_of(write).value, nlohmann::json::array({7}));
  auto read = submit("plugin:sql|select");
  EXPECT_EQ(answer_of(read).value, nlohmann::json::array({7}));
  auto short_call = submit("short");
  EXPECT_EQ(answer_of(short_call).value, "short");
  // A second send gets a worker of its own and answers first.
  auto second = submit("plugin:http|fetch_send", {{"rid", 2}});
  sends_.at(2).open();
  EXPECT_TRUE(answer_of(second).ok);
  EXPECT_EQ(long_call.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(send.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  long_.open();
  sends_.at(1).open();
  EXPECT_EQ(answer_of(long_call).value, "long");
  EXPECT_TRUE(answer_of(send).ok);
  auto log = logged();
  EXPECT_LT(std::find(log.begin(), log.end(), "fetch_send 2"),
            std::find(log.begin(), log.end(), "fetch_send 1"));
}

TEST_F(Lanes, LongWorkAndSqlGoOnWhileTheCommandLaneWaits) {
  // As while a dialog is open on the command lane.
  auto held = submit("hold");
  auto long_call = submit("long_quick");
  auto read = submit("plugin:sql|select");
  EXPECT_EQ(answer_of(long_call).value, "long_quick");
  EXPECT_TRUE(answer_of(read).ok);
  // An at-once call is answered before submit returns.
  auto flag = submit("flag");
  EXPECT_EQ(flag.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(flag.get().value, "flag");
  hold_.open();
  EXPECT_EQ(answer_of(held).value, "hold");
}

TEST_F(Lanes, EachSerialLaneKeepsItsOrder) {
  auto first_long = submit("long");
  auto second_long = submit("long_quick");
  auto first_short = submit("hold");
  auto second_short = submit("short");
  std::vector<std::future<Answer>> writes;
  for (int n = 1; n <= 20; ++n) writes.push_back(submit("plugin:sql|execute", {{"n", n}}));
  long_.open();
  hold_.open();
  for (auto* f : {&first_long, &second_long, &first_short, &second_short}) EXPECT_TRUE(answer_of(*f).ok);
  nlohmann::json so_far = nlohmann::json::array();
  for (int n = 1; n <= 20; ++n) {
    so_far.push_back(n);
    EXPECT_EQ(answer_of(writes[n - 1]).value, so_far);
  }
  // a read sent once the writes have answered sees them all
  auto read = submit("plugin:sql|select");
  EXPECT_EQ(answer_of(read).value, so_far);

  auto log = logged();
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at("long ends"), at("long_quick starts"));
  EXPECT_LT(at("hold ends"), at("short starts"));
}

TEST_F(Lanes, SqlReadsAnswerWhileAWriteIsUnderWay) {
  auto first = submit("plugin:sql|execute", {{"n", 1}});
  EXPECT_TRUE(answer_of(first).ok);
  auto held = submit("plugin:sql|execute", {{"n", 2}, {"held", true}});
  auto behind = submit("plugin:sql|execute", {{"n", 3}});
  std::vector<std::future<Answer>> reads;
  for (int i = 0; i < 3; ++i) reads.push_back(submit("plugin:sql|select"));
  for (auto& r : reads) EXPECT_EQ(answer_of(r).value, nlohmann::json::array({1}));
  EXPECT_EQ(behind.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  write_.open();
  EXPECT_EQ(answer_of(held).value, nlohmann::json::array({1, 2}));
  EXPECT_EQ(answer_of(behind).value, nlohmann::json::array({1, 2, 3}));
}

TEST_F(Lanes, ASmallReadAnswersWhileALargeReadIsUnderWay) {
  auto written = submit("plugin:sql|execute", {{"n", 1}});
  EXPECT_TRUE(answer_of(written).ok);
  auto large = submit("plugin:sql|select", {{"held", true}});
  for (int i = 0; i < 4; ++i) {
    auto small = submit("plugin:sql|select");
    EXPECT_EQ(answer_of(small).value, nlohmann::json::array({1}));
  }
  EXPECT_EQ(large.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  read_.open();
  EXPECT_EQ(answer_of(large).value, nlohmann::json::array({1}));
}

TEST_F(Lanes, NetworkCallsGoOnWhileMoreSendsThanTheFirstWorkersWait) {
  std::vector<std::future<Answer>> held;
  for (int rid = 1; rid <= 6; ++rid) held.push_back(submit("plugin:http|fetch_send", {{"rid", rid}}));
  // The updater's check takes the network lane too; with every first worker held it gets a new one.
  auto check = submit("plugin:updater|check");
  ASSERT_EQ(check.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(check.get().ok);  // no updater among the stand-ins
  for (auto& [rid, gate] : sends_) gate.open();
  for (auto& send : held) EXPECT_TRUE(answer_of(send).ok);
}

TEST(LaneThreadsPool, GrowsWhileEveryThreadIsBusyUpToItsBound) {
  Gate gate;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0, ended = 0;
  {
    LaneThreads pool(1, "lrv-test", 3);
    for (int i = 0; i < 4; ++i) {
      pool.post([&] {
        {
          std::lock_guard lock(mutex);
          ++started;
        }
        changed.notify_all();
        gate.opened.wait();
        std::lock_guard lock(mutex);
        ++ended;
      });
    }
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started == 3; }));
    }
    EXPECT_EQ(pool.thread_count(), 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(started, 3);  // the fourth waits for a thread
    }
    gate.open();
  }
  EXPECT_EQ(ended, 4);
  LaneThreads idle(2, "lrv-test", 8);
  idle.post([] {});
  EXPECT_EQ(idle.thread_count(), 2u);  // an idle thread takes it
}
