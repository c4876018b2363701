#include "host/serve_mode.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "../support/packed_table.h"

using namespace lrv::host;

namespace {

class ServeModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.page_files = table_.files();
    Bridge b;
    b.handler = [](CommandCall call) {
      if (call.name != "echo") return false;
      call.respond(success(call.args));
      return true;
    };
    register_service(b.services, {"app",
                                  [](std::string_view, const nlohmann::json&, const CallContext&) {
                                    return success("0.2.6");
                                  },
                                  {}});
    queue_ = std::make_unique<CallQueue>(std::move(b), [](std::string_view) { return Lane::command; });
    serve_ = std::make_unique<ServeMode>(*queue_, context_, 0);
    thread_ = std::thread([this] { serve_->listen(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", serve_->port());
  }
  void TearDown() override {
    serve_->stop();
    thread_.join();
  }
  httplib::Headers good(httplib::Headers extra = {}) {
    extra.emplace("X-Lrv-Token", serve_->token());
    return extra;
  }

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
  EXPECT_EQ(serve_->address(),
            "http://127.0.0.1:" + std::to_string(serve_->port()) + "/#token=" + serve_->token());
}

TEST_F(ServeModeTest, ServesThePackedPageWithPolicy) {
  auto res = client_->Get("/anything");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "<div id=app></div>");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
}

TEST_F(ServeModeTest, AnswersCallsWithTheToken) {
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
  auto page = client_->Get("/", {{"Host", "evil.example:" + port}});
  EXPECT_EQ(page->status, 403);
  auto ok =
      client_->Post("/ipc/echo", good({{"Origin", "http://localhost:" + port}}), "{}", "application/json");
  EXPECT_EQ(ok->status, 200);
}
