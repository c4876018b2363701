/*
 * Runs serve mode on a loopback port and checks which requests it answers, which it refuses, and
 * that calls on the at-once lane pass a blocked command lane. The fixture wires a packed page, a
 * bridge and a call queue into the server, which listens on its own thread while the test thread
 * acts as the client. Ordinary requests go through the HTTP client; malformed or unfinished ones
 * are written by hand to a socket. A gate shared by the bridge handler and the lane chooser lets a
 * test block the command lane and must be open before the server is stopped.
 */
#include "host/serve/serve_mode.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/loopback_socket.h"
#include "tests/support/packed_table.h"

using namespace lrv::host;

namespace {

// Sends the request text on a new connection and answers all that came back
// until the server closed it. A body that a header announces beyond the text never comes.
std::string raw_exchange(int port, const std::string& request) {
  const int fd = lrv::testing::loopback_connection(port);
  // An empty reply starts with no status line, so a failed connection shows up as a failed
  // expectation in the caller.
  if (fd < 0) return "";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  // Reads until end of stream or an error, so the request has to make the server close: head()
  // adds "Connection: close" for that.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

// Calls that hold their lane until the test opens the gate, counted as they reach the call queue.
struct HeldCalls {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t arrived = 0;
  bool open = false;

  // Called from the lane chooser, not the handler, so calls still queued behind the first "hold"
  // are counted too.
  void arrive() {
    std::lock_guard lock(mutex);
    ++arrived;
    changed.notify_all();
  }
  void hold() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return open; });
  }
  // Only guards against a hang: false when fewer calls came.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return arrived >= count; });
  }
  // The gate stays open afterwards, so one release lets the waiting handler go and every later
  // "hold" pass without blocking.
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

class ServeModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.page_files = table_.files();
    Bridge b;
    // Returning false marks the name as unknown, which the caller sees as "Command nope not
    // found". The three known names answer their own arguments, so a test can compare what it sent
    // with what came back.
    b.handler = [this](CommandCall call) {
      if (call.name == "hold") held_.hold();
      if (call.name != "echo" && call.name != "hold" && call.name != "flag") return false;
      call.respond(success(call.args));
      return true;
    };
    register_service(b.services, {"app",
                                  [](std::string_view, const nlohmann::json&, const CallContext&) {
                                    return success("0.2.6");
                                  },
                                  {}});
    // The first "hold" keeps the command lane until the gate opens; the others wait behind it.
    queue_ = std::make_unique<CallQueue>(std::move(b), [this](std::string_view name) {
      // Counting happens while the lane is being chosen, before the call can block. Only "flag"
      // gets the at-once lane.
      if (name == "hold") held_.arrive();
      return name == "flag" ? Lane::at_once : Lane::command;
    });
    serve_ = std::make_unique<ServeMode>(*queue_, context_, 0);
    thread_ = std::thread([this] { serve_->listen(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", serve_->port());
  }
  // The order matters: a handler still waiting in hold() is let go first, then stop() ends
  // listen(), and only then can the join return.
  void TearDown() override {
    held_.release();
    serve_->stop();
    thread_.join();
  }
  // Adds the run's token to the extra headers, so a case built with it can be refused only for the
  // header it changes.
  httplib::Headers good(httplib::Headers extra = {}) {
    extra.emplace("X-Lrv-Token", serve_->token());
    return extra;
  }

  std::string head(const std::string& request_line, const std::string& headers) {
    return request_line + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n";
  }
  std::string host_line() { return "Host: 127.0.0.1:" + std::to_string(serve_->port()) + "\r\n"; }
  std::string token_line() { return "X-Lrv-Token: " + serve_->token() + "\r\n"; }

  // Members are destroyed in reverse order: the server goes before the queue it was built on, and
  // the queue before the gate its callbacks use.
  HeldCalls held_;
  lrv::testing::PackedTable table_{{{"/index.html", "<div id=app></div>"}}};
  lrv::config::AppContext context_{};
  std::unique_ptr<CallQueue> queue_;
  std::unique_ptr<ServeMode> serve_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace

TEST_F(ServeModeTest, AddressCarriesPortAndFreshToken) {
  EXPECT_EQ(serve_->token().size(), 64u);
  // The token follows the "#", a part of the address that browsers do not send in the HTTP
  // request.
  EXPECT_EQ(serve_->address(),
            "http://127.0.0.1:" + std::to_string(serve_->port()) + "/#token=" + serve_->token());
}

TEST_F(ServeModeTest, ServesThePackedPageWithPolicy) {
  // The table has no such path, so index.html is answered with status 200 instead of an error.
  auto res = client_->Get("/anything");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "<div id=app></div>");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
}

TEST_F(ServeModeTest, AnswersCallsWithTheToken) {
  // The escapes decode to "plugin:app|version", which reaches the "app" service and not the bridge
  // handler.
  auto res = client_->Post("/ipc/plugin%3Aapp%7Cversion", good(), "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(nlohmann::json::parse(res->body), (nlohmann::json{{"ok", true}, {"value", "0.2.6"}}));
  res = client_->Post("/ipc/echo", good(), R"({"a":[1,"x"]})", "application/json");
  EXPECT_EQ(nlohmann::json::parse(res->body)["value"], (nlohmann::json{{"a", {1, "x"}}}));
  res = client_->Post("/ipc/nope", good(), "", "application/json");
  EXPECT_EQ(nlohmann::json::parse(res->body),
            (nlohmann::json{{"ok", false}, {"error", "Command nope not found"}}));
  res = client_->Post("/ipc/echo", good(), "{bad", "application/json");
  EXPECT_FALSE(nlohmann::json::parse(res->body)["ok"].get<bool>());
}

TEST_F(ServeModeTest, RefusesWithoutTokenOrWithForeignHostOrOrigin) {
  std::string port = std::to_string(serve_->port());
  std::string wrong = serve_->token();
  // Changes one character and keeps the length, so the refusal must come from comparing the
  // content.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    httplib::Headers headers;
  };
  for (const Case& c : {
           Case{"no token", {}},
           Case{"wrong token", {{"X-Lrv-Token", wrong}}},
           Case{"foreign host", good({{"Host", "evil.example:" + port}})},
           Case{"foreign origin", good({{"Origin", "http://evil.example"}})},
           Case{"other port origin", good({{"Origin", "http://127.0.0.1:1"}})},
       }) {
    auto res = client_->Post("/ipc/echo", c.headers, "{}", "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 403) << c.what;
  }
  // The page itself needs no token, but a foreign Host is refused there as well.
  auto page = client_->Get("/", {{"Host", "evil.example:" + port}});
  EXPECT_EQ(page->status, 403);
  // The localhost spelling of the origin is accepted with the server's own port, even though the
  // request goes to 127.0.0.1.
  auto ok =
      client_->Post("/ipc/echo", good({{"Origin", "http://localhost:" + port}}), "{}", "application/json");
  EXPECT_EQ(ok->status, 200);
}

TEST_F(ServeModeTest, RefusesRepeatedHostOrOriginAndAnEmptyOrigin) {
  std::string port = std::to_string(serve_->port());
  std::string origin = "Origin: http://127.0.0.1:" + port + "\r\n";
  struct Case {
    const char* what;
    std::string headers;
    const char* status;
  };
  for (const Case& c : {
           Case{"one host, one origin", host_line() + origin, "HTTP/1.1 200"},
           Case{"repeated host", host_line() + "Host: evil.example\r\n", "HTTP/1.1 403"},
           Case{"repeated same host", host_line() + host_line(), "HTTP/1.1 403"},
           Case{"no host", "", "HTTP/1.1 403"},
           Case{"repeated origin", host_line() + origin + "Origin: http://evil.example\r\n", "HTTP/1.1 403"},
           Case{"empty origin", host_line() + "Origin: \r\n", "HTTP/1.1 403"},
           Case{"null origin", host_line() + "Origin: null\r\n", "HTTP/1.1 403"},
       }) {
    std::string call = raw_exchange(
        serve_->port(), head("POST /ipc/echo", c.headers + token_line() + "Content-Length: 2\r\n") + "{}");
    EXPECT_TRUE(call.starts_with(c.status)) << c.what << ": " << call;
    // Sent without a token, so the status depends on the Host and Origin lines alone.
    std::string page = raw_exchange(serve_->port(), head("GET /", c.headers));
    EXPECT_TRUE(page.starts_with(c.status)) << c.what << ": " << page;
  }
}

TEST_F(ServeModeTest, ChecksTheTokenBeforeTheBodyAndCapsTheBody) {
  // The announced body never comes: an answer shows the server did not wait for it.
  std::string no_token =
      raw_exchange(serve_->port(), head("POST /ipc/echo", host_line() + "Content-Length: 1000000000\r\n"));
  EXPECT_TRUE(no_token.starts_with("HTTP/1.1 403")) << no_token;
  // Both lengths are refused from the header alone, while the call of about 8 MiB below passes, so
  // the cap lies between that and 70,000,000 bytes.
  for (const char* length : {"600000000", "70000000"}) {
    std::string too_large = raw_exchange(
        serve_->port(),
        head("POST /ipc/echo", host_line() + token_line() + "Content-Length: " + length + "\r\n"));
    EXPECT_TRUE(too_large.starts_with("HTTP/1.1 413")) << length << ": " << too_large;
  }
  std::string big_head = raw_exchange(
      serve_->port(), head("GET /", host_line() + "X-Big: " + std::string(200'000, 'a') + "\r\n"));
  EXPECT_TRUE(big_head.starts_with("HTTP/1.1 431")) << big_head.substr(0, 100);
  // A body the size of a large report's batch still goes through.
  const std::string text(8 << 20, 'x');
  auto large = client_->Post("/ipc/echo", good(), "{\"a\":\"" + text + "\"}", "application/json");
  ASSERT_TRUE(large);
  EXPECT_EQ(nlohmann::json::parse(large->body)["value"]["a"], text);
}

TEST_F(ServeModeTest, NamesWithLineBreaksOrNoneGetTheJsonError) {
  struct Case {
    const char* target;
    const char* error;
  };
  // The escaped line breaks reach the command name, and the error shows them as a backslash and a
  // letter. An empty name leaves two spaces in the message.
  for (const Case& c :
       {Case{"/ipc/a%0Ab", "Command a\\nb not found"}, Case{"/ipc/a%0D%0Ab", "Command a\\r\\nb not found"},
        Case{"/ipc/", "Command  not found"}}) {
    auto res = client_->Post(c.target, good(), "{}", "application/json");
    ASSERT_TRUE(res) << c.target;
    EXPECT_EQ(res->status, 200) << c.target;
    EXPECT_EQ(nlohmann::json::parse(res->body), (nlohmann::json{{"ok", false}, {"error", c.error}}))
        << c.target;
  }
}

TEST_F(ServeModeTest, RefusesArgumentsNestedTooDeep) {
  // Builds balanced brackets: a depth of 2 gives "[[]]".
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto deep = client_->Post("/ipc/echo", good(), "{\"a\":" + nested(200'000) + "}", "application/json");
  ASSERT_TRUE(deep);
  EXPECT_EQ(nlohmann::json::parse(deep->body),
            (nlohmann::json{{"ok", false}, {"error", "the arguments are nested more than 256 levels deep"}}));
  // Brackets inside strings are text, not nesting.
  auto text = client_->Post("/ipc/echo", good(), "{\"a\":\"" + nested(1000) + "\"}", "application/json");
  EXPECT_EQ(nlohmann::json::parse(text->body)["value"]["a"], nested(1000));
  // The surrounding object counts as a level: 1 + 255 = 256, the deepest that is accepted.
  auto deepest = client_->Post("/ipc/echo", good(), "{\"a\":" + nested(255) + "}", "application/json");
  EXPECT_EQ(nlohmann::json::parse(deepest->body)["value"]["a"], nlohmann::json::parse(nested(255)));
}

TEST_F(ServeModeTest, FlagCallsGetThroughHoweverManyCallsWait) {
  constexpr std::size_t waiting = 40;
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < waiting; ++i) {
    callers.emplace_back([this] {
      httplib::Client client("127.0.0.1", serve_->port());
      // Longer than the 60 seconds wait_for() may take, so a held caller does not give up before
      // the gate opens.
      client.set_read_timeout(120, 0);
      client.Post("/ipc/hold", good(), "{}", "application/json");
    });
  }
  // Each caller blocks until its answer comes, so reaching 40 means the server had 40 requests
  // open at once.
  EXPECT_TRUE(held_.wait_for(waiting)) << "only " << held_.arrived << " calls reached the call queue";
  auto flag = client_->Post("/ipc/flag", good(), "{}", "application/json");
  ASSERT_TRUE(flag);
  EXPECT_EQ(nlohmann::json::parse(flag->body)["ok"], true);
  // The callers can be joined only after this, because their answers wait for the gate.
  held_.release();
  for (std::thread& t : callers) t.join();
}
