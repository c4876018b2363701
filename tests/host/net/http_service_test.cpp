/*
 * Tests the HTTP service from the page's side of the bridge against a real server on the loopback
 * interface. A request goes through three calls: fetch checks the arguments and returns a request
 * id, fetch_send does the exchange and returns the head with a response id, and fetch_read_body
 * hands over the body as base64. The server keeps a list of the requests it saw, so tests can also
 * prove that something was not sent. Ids live in a resource table shared with the resources
 * service. The last test drives the transfer function directly, without bridge or ids.
 */
#include "host/net/http_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "host/bridge.h"
#include "host/net/http_transfer.h"
#include "host/services/resources.h"
#include "loopback_server.h"

using namespace lrv::host;
using lrv::testing::LoopbackServer;

namespace {

// The length macro counts the closing NUL that sodium writes, so the string is made one longer and
// the NUL is popped afterwards. Three bytes give a length of 5, of which 4 characters stay.
std::string b64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

std::string unb64(const std::string& text) {
  // Decoded data is never longer than its base64 text, so the text's size is enough room; the real
  // length is set after decoding.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                    nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

// A loopback cloud: /api/studio/echo answers what it received as JSON; the
// other paths answer statuses and redirects.
class CloudServer {
 public:
  CloudServer() {
    // Reports headers as the server got them; a header that was not sent reads as an empty string.
    // The body goes back as base64 because raw bytes need not be valid UTF-8, which JSON text
    // requires.
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      nlohmann::json seen = {{"method", req.method},
                             {"host", req.get_header_value("Host")},
                             {"authorization", req.get_header_value("Authorization")},
                             {"contentType", req.get_header_value("Content-Type")},
                             {"test", req.get_header_value("X-Test")},
                             {"body", b64(req.body)}};
      res.set_header("X-Reply", "one");
      res.set_header("Set-Cookie", "a=1");
      res.set_content(seen.dump(), "application/json");
    };
    auto& s = loop.server;
    s.Get("/api/studio/echo", echo);
    s.Post("/api/studio/echo", echo);
    s.Put("/api/studio/echo", echo);
    s.Delete("/api/studio/echo", echo);
    s.Get("/api/studio/missing", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 404;
      res.set_content("{\"error\":\"no such backtest\"}", "application/json");
    });
    s.Get("/api/studio/bytes", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // The explicit length is needed because the first byte is NUL, which would otherwise end the
      // string at once: 4 raw bytes plus the 7 of " binary" make 11.
      res.set_content(std::string("\x00\x01\xff\xfe binary", 11), "application/octet-stream");
    });
    s.Get("/api/studio/large", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3000, 'a'), "application/octet-stream");
    });
    // Sent in chunks, so no Content-Length tells the client the size beforehand. A size bound can
    // then only take effect while the body is being read.
    s.Get("/api/studio/large-unannounced", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
        sink.write(std::string(3000, 'a').data(), 3000);
        sink.done();
        return true;
      });
    });
    redirect("/api/studio/to-large", 302, "/api/studio/large");
    redirect("/api/studio/to-echo", 302, "/api/studio/echo");
    redirect("/api/studio/loop", 302, "/api/studio/loop");
    // Each hop is recorded before the pause, so a request that the client gives up on still counts
    // in hits().
    s.Get("/api/studio/slow-loop", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      res.status = 302;
      res.set_header("Location", "/api/studio/slow-loop");
    });
    // Leads to this same server and port under another host name. The request would succeed if it
    // were sent, so only the scope check can stop it.
    redirect("/api/studio/to-localhost", 302,
             "http://localhost:" + std::to_string(loop.port()) + "/api/studio/echo");
    redirect("/api/studio/to-sub", 302,
             "http://api.localhost:" + std::to_string(loop.port()) + "/api/studio/echo");
    // The next two differ only in status: 303 asks for a GET of the new place, 307 for the same
    // request again.
    s.Post("/api/studio/see-other", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 303;
      res.set_header("Location", "/api/studio/echo");
    });
    s.Post("/api/studio/temporary", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 307;
      res.set_header("Location", "/api/studio/echo");
    });
    // Starts only after all routes are in place. The port is already known before this, since it
    // is bound when the server object is made, and the redirect targets above rely on that.
    loop.start();
  }

  // Returns a copy made under the lock, because the handlers append from the server's own threads.
  std::vector<std::string> hits() {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  std::string base(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(loop.port()) + "/api/studio";
  }

  LoopbackServer loop;

 private:
  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    // An entry reads method, space, host with port, path, for example "GET localhost:" followed by
    // the port and /api/studio/echo. Tests search for such prefixes.
    hits_.push_back(req.method + " " + req.get_header_value("Host") + req.path);
  }
  void redirect(const std::string& path, int status, const std::string& to) {
    // Status and target are captured by value, since the handler runs long after this call's
    // references are gone.
    loop.server.Get(path, [this, status, to](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = status;
      res.set_header("Location", to);
    });
  }
  std::mutex mutex_;
  std::vector<std::string> hits_;
};

// Fixture with a cloud server, a bridge and the resource table. Both services get the same table,
// so plugin:resources|close can release ids that the http service handed out.
class HttpService : public ::testing::Test {
 protected:
  HttpService() { use_endpoint(cloud_.base()); }

  // Builds a fresh bridge whose allowed URLs follow from the given base, but keeps the table.
  // Tests call it again to change the cloud host or to shorten the time limit of a send.
  void use_endpoint(const std::string& base, std::chrono::milliseconds send_limit = TransferLimits{}.total) {
    bridge_ = Bridge{};
    register_service(bridge_.services, make_http_service(parse_cloud_endpoint(base), table_, send_limit));
    register_service(bridge_.services, make_resources_service(table_));
  }
  Answer call(const std::string& op, nlohmann::json args) {
    return bridge_call(bridge_, "plugin:http|" + op, args, {});
  }
  nlohmann::json fetch_args(const std::string& method, const std::string& url, nlohmann::json headers = {},
                            const std::string* body = nullptr) {
    // The default for headers is a JSON null, not an empty object, so it is replaced here. The
    // body key is left out entirely when no body is given.
    nlohmann::json args = {{"method", method},
                           {"url", url},
                           {"headers", headers.is_null() ? nlohmann::json::object() : headers}};
    if (body) args["body"] = b64(*body);
    return args;
  }

  // Despite its name, failed is set in every case: it holds the first answer that was not ok, or a
  // success when all three steps passed. Check failed.ok before using head or body, which stay
  // empty after a failure.
  struct Result {
    Answer failed;
    nlohmann::json head;
    std::string body;
  };
  // fetch, fetch_send and fetch_read_body, as the page's wrapper does.
  Result request(const nlohmann::json& args) {
    Answer opened = call("fetch", args);
    if (!opened.ok) return {opened, {}, {}};
    // The two ids are not interchangeable: the one from fetch names the request, while the body
    // must be read with the new one that fetch_send returns.
    Answer sent = call("fetch_send", {{"rid", opened.value["rid"]}});
    if (!sent.ok) return {sent, {}, {}};
    Answer body = call("fetch_read_body", {{"rid", sent.value["rid"]}});
    if (!body.ok) return {body, {}, {}};
    return {success(nullptr), sent.value, unb64(body.value["body"].get<std::string>())};
  }

  CloudServer cloud_;
  std::shared_ptr<ResourceTable> table_ = std::make_shared<ResourceTable>();
  Bridge bridge_;
};

// Names are compared exactly, and the service reports them in lower case: the server sets X-Reply,
// the test asks for x-reply. An absent header gives an empty string, just like an empty one.
std::string header(const nlohmann::json& head, const std::string& name) {
  for (const auto& h : head["headers"])
    if (h[0] == name) return h[1];
  return {};
}

}  // namespace

TEST_F(HttpService, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  // Ü takes two bytes in UTF-8, which brings the total to 24. The byte \xff never occurs in UTF-8,
  // so this body shows that the bytes pass unchanged and are not treated as text.
  std::string body = std::string("{\"name\":\"Ü\",\"bin\":\"\x01\xff\"}", 24);
  Result r = request(fetch_args(
      "POST", cloud_.base() + "/echo",
      {{"Authorization", "Bearer k-123"}, {"Content-Type", "application/json"}, {"X-Test", "t"}}, &body));
  ASSERT_TRUE(r.failed.ok) << r.failed.error;
  EXPECT_EQ(r.head["status"], 200);
  EXPECT_EQ(r.head["statusText"], "OK");
  EXPECT_EQ(header(r.head, "x-reply"), "one");
  EXPECT_EQ(header(r.head, "content-type"), "application/json");
  auto seen = nlohmann::json::parse(r.body);
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["authorization"], "Bearer k-123");
  EXPECT_EQ(seen["contentType"], "application/json");
  EXPECT_EQ(seen["test"], "t");
  EXPECT_EQ(unb64(seen["body"]), body);

  for (const char* method : {"PUT", "DELETE", "GET"}) {
    Result m = request(fetch_args(method, cloud_.base() + "/echo"));
    ASSERT_TRUE(m.failed.ok) << method << ": " << m.failed.error;
    EXPECT_EQ(nlohmann::json::parse(m.body)["method"], method);
    EXPECT_EQ(nlohmann::json::parse(m.body)["contentType"], "") << method;
  }
  // A body without a content type goes without one.
  std::string raw = "abc";
  Result untyped = request(fetch_args("POST", cloud_.base() + "/echo", {}, &raw));
  EXPECT_EQ(nlohmann::json::parse(untyped.body)["contentType"], "");
}

TEST_F(HttpService, StatusesBinaryBodiesAndHead) {
  Result missing = request(fetch_args("GET", cloud_.base() + "/missing"));
  // A 404 is still a successful call. Only transport problems and refusals fail; the status is
  // left for the page to judge.
  ASSERT_TRUE(missing.failed.ok);
  EXPECT_EQ(missing.head["status"], 404);
  EXPECT_EQ(missing.head["statusText"], "Not Found");
  EXPECT_EQ(missing.body, "{\"error\":\"no such backtest\"}");
  Result bytes = request(fetch_args("GET", cloud_.base() + "/bytes"));
  EXPECT_EQ(bytes.body, std::string("\x00\x01\xff\xfe binary", 11));
  // The server answers HEAD through its GET route, with headers but no body, so an empty body here
  // must not count as an error.
  Result head = request(fetch_args("HEAD", cloud_.base() + "/echo"));
  ASSERT_TRUE(head.failed.ok) << head.failed.error;
  EXPECT_EQ(head.head["status"], 200);
  EXPECT_EQ(head.body, "");
}

TEST_F(HttpService, FollowsRedirectsInScopeAndChecksEachOne) {
  Result same = request(fetch_args("GET", cloud_.base() + "/to-echo", {{"Authorization", "Bearer k"}}));
  ASSERT_TRUE(same.failed.ok) << same.failed.error;
  EXPECT_EQ(nlohmann::json::parse(same.body)["authorization"], "Bearer k");

  std::string off = "http://localhost:" + std::to_string(cloud_.loop.port()) + "/api/studio/echo";
  Result refused =
      request(fetch_args("GET", cloud_.base() + "/to-localhost", {{"Authorization", "Bearer k"}}));
  EXPECT_FALSE(refused.failed.ok);
  // The error names the redirect's target, not the URL that was asked for. The hit list then
  // proves that the check ran before any request went to localhost.
  EXPECT_EQ(refused.failed.error, "url not allowed on the configured scope: " + off);
  auto hits = cloud_.hits();
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(),
                          [](const std::string& h) { return h.starts_with("GET localhost:"); }),
            0);

  Result loop = request(fetch_args("GET", cloud_.base() + "/loop"));
  EXPECT_EQ(loop.failed.error, "too many redirects: " + cloud_.base() + "/loop");
}

TEST_F(HttpService, ASendEndsAtItsLimitRedirectsIncluded) {
  // Each answer comes well within the limit; the chain of them does not.
  use_endpoint(cloud_.base(), std::chrono::milliseconds(600));
  Result slow = request(fetch_args("GET", cloud_.base() + "/slow-loop"));
  EXPECT_FALSE(slow.failed.ok);
  EXPECT_NE(slow.failed.error.find("timed out"), std::string::npos) << slow.failed.error;
  EXPECT_LE(cloud_.hits().size(), 5u);
}

TEST_F(HttpService, AuthorizationNeverGoesToAnotherHost) {
  // With localhost as the cloud host, api.localhost is in scope as a subdomain. The redirect is
  // therefore followed, yet the host has changed, so Authorization is dropped while X-Test goes
  // along.
  use_endpoint(cloud_.base("localhost"));
  Result r = request(fetch_args("GET", cloud_.base("localhost") + "/to-sub",
                                {{"Authorization", "Bearer secret"}, {"X-Test", "kept"}}));
  ASSERT_TRUE(r.failed.ok) << r.failed.error;
  auto seen = nlohmann::json::parse(r.body);
  EXPECT_EQ(seen["host"], "api.localhost:" + std::to_string(cloud_.loop.port()));
  EXPECT_EQ(seen["authorization"], "");
  EXPECT_EQ(seen["test"], "kept");
}

TEST_F(HttpService, RedirectsAfterAPostKeepOrDropTheBodyAsBrowsersDo) {
  std::string body = "{\"x\":1}";
  Result other = request(
      fetch_args("POST", cloud_.base() + "/see-other", {{"Content-Type", "application/json"}}, &body));
  ASSERT_TRUE(other.failed.ok) << other.failed.error;
  auto seen = nlohmann::json::parse(other.body);
  // After the 303 the body is gone, and Content-Type with it, as there is nothing left for it to
  // describe. The 307 below repeats method and body unchanged.
  EXPECT_EQ(seen["method"], "GET");
  EXPECT_EQ(seen["body"], "");
  EXPECT_EQ(seen["contentType"], "");
  Result temporary = request(
      fetch_args("POST", cloud_.base() + "/temporary", {{"Content-Type", "application/json"}}, &body));
  ASSERT_TRUE(temporary.failed.ok) << temporary.failed.error;
  seen = nlohmann::json::parse(temporary.body);
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(unb64(seen["body"]), body);
}

TEST_F(HttpService, RefusesOutOfScopeAndMalformedRequestsBeforeSending) {
  struct Case {
    nlohmann::json args;
    std::string error;
  };
  std::string other_port = "http://127.0.0.1:" + std::to_string(cloud_.loop.port() + 1) + "/api/studio/echo";
  // Scheme, port and user part each break the scope by themselves, even though host and path fit.
  // The rest are malformed arguments: a space in a method or header name, a line break in a value,
  // which would begin a new header line, a number as value, and text that is not base64.
  for (const Case& c : {
           Case{fetch_args("GET",
                           "https://127.0.0.1:" + std::to_string(cloud_.loop.port()) + "/api/studio/echo"),
                "url not allowed on the configured scope: https://127.0.0.1:" +
                    std::to_string(cloud_.loop.port()) + "/api/studio/echo"},
           Case{fetch_args("GET", other_port), "url not allowed on the configured scope: " + other_port},
           Case{fetch_args("GET", "http://user@127.0.0.1:" + std::to_string(cloud_.loop.port()) +
                                      "/api/studio/echo"),
                "url not allowed on the configured scope: http://user@127.0.0.1:" +
                    std::to_string(cloud_.loop.port()) + "/api/studio/echo"},
           Case{{{"method", "GET"}}, "invalid args: url must be a text"},
           Case{fetch_args("GE T", cloud_.base() + "/echo"), "invalid args: method must be an HTTP method"},
           Case{fetch_args("GET", cloud_.base() + "/echo", {{"Bad Name", "x"}}),
                "invalid args: header Bad Name is not a valid header"},
           Case{fetch_args("GET", cloud_.base() + "/echo", {{"X-Test", "a\r\nHost: evil"}}),
                "invalid args: header X-Test is not a valid header"},
           Case{fetch_args("GET", cloud_.base() + "/echo", {{"X-Test", 5}}),
                "invalid args: header X-Test is not a valid header"},
           Case{{{"method", "POST"}, {"url", cloud_.base() + "/echo"}, {"body", "not base64!"}},
                "invalid args: body must be base64 text"},
       }) {
    Answer a = call("fetch", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.error);
  }
  // All of these fail in fetch itself, before fetch_send, so the server must have seen nothing.
  EXPECT_TRUE(cloud_.hits().empty());
}

TEST_F(HttpService, AnAnswerBeyondTheCallersBoundFails) {
  struct Case {
    const char* path;
    nlohmann::json max_body;  // null: not given
    bool fits;
  };
  // The bound is inclusive: 3000 bytes pass at 3000 and fail at 2999, with or without an announced
  // length and also behind a redirect. The last case asks for 2^40 bytes, far above the default of
  // 256 MiB, and is accepted as an argument.
  for (const Case& c :
       {Case{"/large", 2999, false}, Case{"/large-unannounced", 2999, false}, Case{"/to-large", 2999, false},
        Case{"/large", 3000, true}, Case{"/large-unannounced", 3000, true}, Case{"/large", nullptr, true},
        Case{"/large", std::uint64_t{1} << 40, true}}) {
    SCOPED_TRACE(std::string(c.path) + " " + c.max_body.dump());
    nlohmann::json args = fetch_args("GET", cloud_.base() + c.path);
    if (!c.max_body.is_null()) args["maxBody"] = c.max_body;
    Result r = request(args);
    if (c.fits) {
      ASSERT_TRUE(r.failed.ok) << r.failed.error;
      EXPECT_EQ(r.body, std::string(3000, 'a'));
    } else {
      EXPECT_FALSE(r.failed.ok);
      EXPECT_EQ(r.failed.error, "answer too large");
    }
  }
  // Zero, negative, fractional, text and array values are each refused by fetch, so a wrong bound
  // is never silently taken as no bound.
  for (const nlohmann::json& bad : {nlohmann::json(0), nlohmann::json(-1), nlohmann::json(1.5),
                                    nlohmann::json("64"), nlohmann::json::array()}) {
    nlohmann::json args = fetch_args("GET", cloud_.base() + "/large");
    args["maxBody"] = bad;
    EXPECT_EQ(call("fetch", args).error, "invalid args: maxBody must be a whole number of bytes of 1 or more")
        << bad.dump();
  }
}

TEST_F(HttpService, ResourcesAreReleasedOnceAndUnknownIdsFail) {
  Answer opened = call("fetch", fetch_args("GET", cloud_.base() + "/echo"));
  ASSERT_TRUE(opened.ok);
  // Cancelling releases the request id, so a later send does not find it and nothing reaches the
  // server.
  EXPECT_TRUE(call("fetch_cancel", {{"rid", opened.value["rid"]}}).ok);
  EXPECT_EQ(call("fetch_send", {{"rid", opened.value["rid"]}}).error,
            "unknown request id: " + std::to_string(opened.value["rid"].get<int>()));
  EXPECT_TRUE(cloud_.hits().empty());

  opened = call("fetch", fetch_args("GET", cloud_.base() + "/echo"));
  Answer sent = call("fetch_send", {{"rid", opened.value["rid"]}});
  ASSERT_TRUE(sent.ok) << sent.error;
  EXPECT_NE(sent.value["rid"], opened.value["rid"]);
  EXPECT_FALSE(call("fetch_read_body", {{"rid", opened.value["rid"]}}).ok);
  EXPECT_TRUE(call("fetch_cancel_body", {{"rid", sent.value["rid"]}}).ok);
  EXPECT_EQ(call("fetch_read_body", {{"rid", sent.value["rid"]}}).error,
            "unknown response id: " + std::to_string(sent.value["rid"].get<int>()));
  // A second cancel of the same response is still ok, whereas reading it after the release fails.
  // The page may therefore cancel without knowing whether the body is already gone.
  EXPECT_TRUE(call("fetch_cancel_body", {{"rid", sent.value["rid"]}}).ok);

  opened = call("fetch", fetch_args("GET", cloud_.base() + "/echo"));
  sent = call("fetch_send", {{"rid", opened.value["rid"]}});
  // Closing through the other service works because both share the table; the response is then
  // gone for the http service as well.
  EXPECT_TRUE(bridge_call(bridge_, "plugin:resources|close", {{"rid", sent.value["rid"]}}, {}).ok);
  EXPECT_FALSE(call("fetch_read_body", {{"rid", sent.value["rid"]}}).ok);
  EXPECT_EQ(call("fetch_send", {{"rid", "1"}}).error, "invalid args: rid must be a resource id");
  EXPECT_EQ(bridge_call(bridge_, "plugin:resources|close", {{"rid", -1}}, {}).error,
            "invalid args: rid must be a resource id");
}

TEST_F(HttpService, AFailedConnectionIsANetworkErrorText) {
  // A port that was free a moment ago and that nothing listens on.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port field is zero, so the system picks a free port, and getsockname reads back which one.
  // Nothing ever listens on it, so the connection attempt fails.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  close(sock);
  std::string port = std::to_string(ntohs(addr.sin_port));
  std::string url = "http://127.0.0.1:" + port + "/api/studio/echo";
  // The endpoint has to move to the same port; otherwise the scope check would refuse the URL and
  // no connection would be tried.
  use_endpoint("http://127.0.0.1:" + port + "/api/studio");
  Result r = request(fetch_args("GET", url, {{"Authorization", "Bearer top-secret"}}));
  EXPECT_FALSE(r.failed.ok);
  EXPECT_TRUE(r.failed.error.starts_with("error sending request for url (" + url + "): ")) << r.failed.error;
  // The message carries the URL and the cause, but must not carry header values such as the bearer
  // token.
  EXPECT_EQ(r.failed.error.find("top-secret"), std::string::npos);
}

TEST_F(HttpService, TheInitScriptCarriesTheCloudBase) {
  // The slash at the end of the base is dropped, so the page can append paths that begin with one.
  // A property defined with a value alone is read-only, so page scripts cannot reassign it.
  HostService s = make_http_service(parse_cloud_endpoint("https://cloud.lorvane.studio/api/studio/"));
  EXPECT_EQ(s.init_script,
            "Object.defineProperty(window, '__lrvCloudBase', { value: "
            "\"https://cloud.lorvane.studio/api/studio\" });\n");
}

TEST(HttpTransfer, ASlowAnswerEndsAtTheTimeLimitAndALargeOneIsRefused) {
  LoopbackServer loop;
  loop.server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
    // The provider is called again and again and never reports that it is done, so this answer has
    // no end of its own. At about one byte per 20 ms, some 15 bytes arrive in 300 ms, far below
    // the 1 MiB bound; only the time limit can end it.
    res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return sink.write("x", 1);  // false once the client has gone
    });
  });
  loop.server.Get("/large", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(3000, 'a'), "application/octet-stream");
  });
  loop.start();
  const std::string base = "http://127.0.0.1:" + std::to_string(loop.port());
  // A body that keeps coming, a byte at a time, passes the stall check but not the time limit.
  HttpReply slow =
      perform_exchange({"GET", base + "/trickle", {}, {}}, {std::chrono::milliseconds(300), 1 << 20});
  EXPECT_NE(slow.error.find("timed out"), std::string::npos) << slow.error;
  HttpReply large = perform_exchange({"GET", base + "/large", {}, {}}, {std::chrono::seconds(30), 2999});
  EXPECT_EQ(large.error, "answer too large");
  HttpReply fits = perform_exchange({"GET", base + "/large", {}, {}}, {std::chrono::seconds(30), 3000});
  EXPECT_TRUE(fits.error.empty()) << fits.error;
  EXPECT_EQ(fits.body.size(), 3000u);
  // Pins the defaults that apply when a caller sets no limits: two minutes for the whole exchange
  // and 256 MiB, which is 268435456 bytes, for the body.
  EXPECT_EQ(TransferLimits{}.total, std::chrono::seconds(120));
  EXPECT_EQ(TransferLimits{}.max_body, std::size_t{256} << 20);
}
