/*
 * Checks how a call's name decides who answers it, and what text a failure carries. Calls go
 * through bridge_call to a registered service or to the bridge's command handler, and the stubs
 * note what reached them. The last test moves a bridge into a CallQueue and checks the order of
 * answers across its two lanes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "host/bridge.h"
#include "host/call_queue.h"

using namespace lrv::host;

namespace {

struct Recorder {
  std::vector<std::string> service_ops;
  std::vector<std::string> commands;
};

// Both lambdas keep a reference to rec, so the Recorder must outlive the returned bridge.
Bridge recording_bridge(Recorder& rec) {
  Bridge b;
  register_service(b.services, {"sql",
                                [&rec](std::string_view op, const nlohmann::json&, const CallContext&) {
                                  rec.service_ops.emplace_back(op);
                                  return success(true);
                                },
                                {}});
  b.handler = [&rec](CommandCall call) {
    // Noted before the name is judged, so declined names are recorded too.
    rec.commands.push_back(call.name);
    if (call.name != "known") return false;
    call.respond(success(call.args.value("n", 0) + 1));
    return true;
  };
  return b;
}

}  // namespace

TEST(Routing, PluginNamesGoToTheirService) {
  Recorder rec;
  Bridge b = recording_bridge(rec);
  Answer a = bridge_call(b, "plugin:sql|select", {}, {});
  EXPECT_TRUE(a.ok);
  // The service sees only the part after the bar, not the full plugin name.
  EXPECT_EQ(rec.service_ops, std::vector<std::string>{"select"});
  EXPECT_TRUE(rec.commands.empty());
}

TEST(Routing, OtherNamesGoToTheCommandHandler) {
  Recorder rec;
  Bridge b = recording_bridge(rec);
  Answer a = bridge_call(b, "known", {{"n", 41}}, {});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value, 42);
}

TEST(Routing, DeclinedNamesFailWithNotFound) {
  Recorder rec;
  Bridge b = recording_bridge(rec);
  struct Case {
    const char* name;
    const char* text;
  };
  // Names match exactly, in case and in blanks: "known " is declined, and its own blank plus the
  // one in the message gives two before "not".
  for (Case c : {Case{"unknown", "Command unknown not found"}, Case{"Known", "Command Known not found"},
                 Case{"known ", "Command known  not found"},
                 Case{"plugin:nosuch|op", "Command plugin:nosuch|op not allowed by ACL"}}) {
    Answer a = bridge_call(b, c.name, {}, {});
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.error, c.text);
  }
  // Names of the host's services never reach the handler.
  EXPECT_EQ(std::count(rec.commands.begin(), rec.commands.end(), "plugin:nosuch|op"), 0);
}

TEST(Routing, EveryFailureIsOneLine) {
  Bridge b;
  register_service(b.services, {"sql",
                                [](std::string_view, const nlohmann::json& args, const CallContext&) {
                                  return failure("unknown database " + args["db"].get<std::string>());
                                },
                                {}});
  b.handler = [](CommandCall call) {
    if (call.name != "echo") return false;
    call.respond(failure("bad " + call.args["v"].get<std::string>()));
    return true;
  };
  struct Case {
    std::string name;
    nlohmann::json args;
    std::string text;
  };
  // Control characters and line separators come out as visible escapes, while é and a backslash
  // already in the text stay as they are. The explicit length 5 keeps the NUL inside the string,
  // which would otherwise end after "a".
  for (const Case& c : {
           Case{"a\r\nb", {}, "Command a\\r\\nb not found"},
           Case{"plugin:sql|load", {{"db", "x\ny\tz"}}, "unknown database x\\ny\\tz"},
           Case{"echo",
                {{"v", std::string("a\0b\x1b\x7f", 5) + "\u0085\u2028"}},
                "bad a\\0b\\u{1b}\\u{7f}\\u{85}\\u{2028}"},
           Case{"echo", {{"v", "caf\u00e9 \\n"}}, "bad caf\u00e9 \\n"},
       }) {
    Answer a = bridge_call(b, c.name, c.args, {});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.text) << c.name;
  }
}

TEST(CallQueue, AnswersInOrderAndLetsFlagCallsThroughAtOnce) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::vector<std::string> order;
  Bridge b;
  b.handler = [&](CommandCall call) {
    if (call.name == "long") {
      // The lock ends with this block, before respond: the answer callbacks lock the same mutex,
      // which cannot be taken twice by one thread.
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return release; });
    }
    call.respond(success(call.name));
    return true;
  };
  {
    // "long" blocks its lane until "cancel" has been answered, so the test would hang if both
    // shared a lane. "after" waits behind "long" in the command lane. The inner scope destroys the
    // queue before order is read without the lock, so the check counts on all three answers having
    // been given by then.
    CallQueue q(std::move(b),
                [](std::string_view n) { return n == "cancel" ? Lane::at_once : Lane::command; });
    std::promise<void> cancelled;
    q.submit("long", {}, {}, [&](Answer a) {
      std::lock_guard lock(m);
      order.push_back(a.value.get<std::string>());
    });
    q.submit("after", {}, {}, [&](Answer a) {
      std::lock_guard lock(m);
      order.push_back(a.value.get<std::string>());
    });
    q.submit("cancel", {}, {}, [&](Answer a) {
      {
        std::lock_guard lock(m);
        order.push_back(a.value.get<std::string>());
        // Set after the push and under the same lock, so "long" cannot be answered before "cancel"
        // stands in the list.
        release = true;
      }
      cv.notify_all();
    });
  }
  EXPECT_EQ(order, (std::vector<std::string>{"cancel", "long", "after"}));
}
