// Jobs against proxies that turn the connection away, handshakes no request gets past, a network
// away for a moment or for good, a feed that never lifts its rate limit, a gateway's blips and
// connections held without an answer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "tests/duka/feed_server.h"
#include "tests/duka/scheduler_harness.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using lrv::testing::TempFolder;

namespace {

// Wednesday 29 May 2024 12:30 UTC.
const int64_t wednesday = utc(2024, 5, 29, 12, 30);

// Tuesday 28 May 2024: 24 trading hours.
const int64_t tuesday = utc(2024, 5, 28), tuesday_end = utc(2024, 5, 28, 23, 59, 59);

}  // namespace

TEST(ProxyRefusal, ASocksProxyThatTurnsTheConnectionAwayEndsTheJobAtOnceWithOneLine) {
  using Shape = Socks5Refusal::Shape;
  struct Case {
    Shape shape;
    std::string answer;
  };
  const Case cases[] = {
      {Shape::connect_failed, "connection refused"},
      {Shape::no_acceptable_method, "no authentication method was acceptable"},
      {Shape::credentials_refused, "the username and password were refused"},
  };
  for (const auto& c : cases) {
    Socks5Refusal proxy(c.shape);
    HttpsProxyEnv env(with_credentials(proxy.address(), "trader:s3cret"));
    TempFolder cache;
    SchedulerHarness h("https://datafeed.invalid/datafeed");
    h.setup.feed.now_unix = [] { return wednesday; };
    const auto s =
        h.wait_finished(h.enqueue(h.request("EURUSD", tuesday, tuesday_end, cache.path(), "ticks", 16)));
    EXPECT_EQ(s.status, "error") << c.answer;
    EXPECT_EQ(s.error, "the feed cannot be reached: the proxy " + proxy.address() +
                           " refused the connection (SOCKS: " + c.answer + ")");
    EXPECT_EQ(s.failed_hours, 1u) << c.answer << ": one line for the job";
    EXPECT_LE(proxy.connections(), 16u) << c.answer << ": each worker asked once at most";
    h.wait_idle();
  }
}

TEST(ProxyRefusal, AProxyThatIsNotRunningIsNamedInTheJobsLine) {
  const std::string closed = closed_port_url();
  const std::string proxy = closed.substr(0, closed.find("/datafeed"));
  for (const std::string scheme : {"http://", "socks5h://"}) {
    HttpsProxyEnv env(scheme + "trader:s3cret@" + proxy.substr(7));
    TempFolder cache;
    SchedulerHarness h("https://datafeed.invalid/datafeed");
    h.setup.feed.now_unix = [] { return wednesday; };
    const auto s =
        h.wait_finished(h.enqueue(h.request("EURUSD", tuesday, tuesday_end, cache.path(), "ticks", 4)));
    EXPECT_EQ(s.status, "error") << scheme;
    const std::string head =
        "the feed cannot be reached: the proxy " + scheme + proxy.substr(7) + " cannot be reached: ";
    EXPECT_EQ(s.error.rfind(head, 0), 0u) << s.error;
    EXPECT_EQ(s.failed_hours, 1u) << scheme;
    h.wait_idle();
  }
}

TEST(RateLimit, AFeedThatAnswers429ToEveryRequestEndsTheJobOnceTheSpanIsOver) {
  for (uint32_t workers : {1u, 16u}) {
    FeedServer feed;
    feed.fallback([](const std::string&) { return status_reply(429); });
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    h.setup.feed.now_unix = [] { return wednesday; };
    const auto s =
        h.wait_finished(h.enqueue(h.request("EURUSD", tuesday, tuesday_end, cache.path(), "ticks", workers)));
    EXPECT_EQ(s.status, "error") << workers;
    EXPECT_EQ(s.error, "the feed refused the download: rate limited (429) on every request for 900 s")
        << workers;
    EXPECT_LT(s.failed_hours, 24u) << workers << ": the job ended before it had failed every hour";
    // The run kept the feed's pace throughout: no more than about one request a second.
    EXPECT_LE(feed.requests().size(), 900u + workers) << workers;
    EXPECT_GT(h.paused_ms.load(), 900000) << workers;
    h.wait_idle();
  }
}

TEST(RateLimit, TheSpanIsASettingAndAnyAnswerStartsItAgain) {
  // 429 for everything, or for everything but the fifth request, over a span of two minutes.
  std::size_t asked_without = 0;
  for (const bool one_answer : {false, true}) {
    FeedServer feed;
    std::atomic<int> asked{0};
    feed.fallback([&, one_answer](const std::string& path) {
      return ++asked == 5 && one_answer ? real_feed_reply(path, wednesday) : status_reply(429);
    });
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    h.setup.feed.now_unix = [] { return wednesday; };
    h.setup.feed.refusal_span = std::chrono::seconds(120);
    const auto s =
        h.wait_finished(h.enqueue(h.request("EURUSD", tuesday, tuesday_end, cache.path(), "ticks", 1)));
    EXPECT_EQ(s.status, "error") << one_answer;
    EXPECT_EQ(s.error, "the feed refused the download: rate limited (429) on every request for 120 s");
    if (one_answer) {
      EXPECT_EQ(s.ticks, 3u) << "the hour answered was stored";
      EXPECT_GT(feed.requests().size(), asked_without) << "the answer started the span again";
    } else {
      asked_without = feed.requests().size();
    }
    h.wait_idle();
  }
}

TEST(GatewayBlip, A502Or504FromTheGatewayIsAskedAgainAfterTheBackoff) {
  for (int status : {502, 504}) {
    FeedServer feed;
    // The gateway fails every request for its first second, then lets them through.
    std::mutex lock;
    std::optional<std::chrono::steady_clock::time_point> first;
    feed.fallback([&, status](const std::string& path) {
      std::lock_guard hold(lock);
      const auto now = std::chrono::steady_clock::now();
      if (!first) first = now;
      return now - *first < std::chrono::seconds(1) ? status_reply(status) : real_feed_reply(path, wednesday);
    });
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    h.use_real_time();
    h.setup.feed.now_unix = [] { return wednesday; };
    h.setup.feed.request_spacing = std::chrono::milliseconds(100);
    const auto s =
        h.wait_finished(h.enqueue(h.request("EURUSD", tuesday, tuesday_end, cache.path(), "ticks", 16)));
    EXPECT_EQ(s.status, "done") << status << ": " << s.error;
    EXPECT_EQ(s.failed_hours, 0u) << status;
    EXPECT_EQ(s.ticks, 24u * 3) << status;
    EXPECT_GT(feed.requests().size(), 24u) << status << ": the blip was met";
    h.wait_idle();
  }
}

TEST(HeldConnections, WhileTheFeedHoldsTheConnectionsTheRowSaysSo) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return Reply{200, {}, Reply::Action::hang, 0, {}}; });
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  h.use_real_time();
  h.setup.feed.timeout = std::chrono::milliseconds(1000);
  h.setup.feed.now_unix = [] { return wednesday; };
  const auto id = h.enqueue(h.request("EURUSD", tuesday, tuesday_end, cache.path(), "ticks", 1));
  const auto waiting = h.wait_for(id, [](const JobStatus& j) { return !j.waiting.empty(); });
  EXPECT_EQ(waiting.waiting.rfind("connections held without an answer: waiting ", 0), 0u) << waiting.waiting;
  h.queue.cancel_current.store(true);
  EXPECT_EQ(h.wait_finished(id).status, "stopped");
  h.wait_idle();
}

TEST(ProxyRefusal, AFailureThatPersistsEndsTheJobInOneLineWhateverItsLayer) {
  enum class Stand { untrusted_certificate, reset_at_handshake, refused, socks5_name, socks4_name, password };
  struct Case {
    const char* name;
    Stand stand;
  };
  const Case cases[] = {
      {"a certificate the client does not trust", Stand::untrusted_certificate},
      {"every handshake reset", Stand::reset_at_handshake},
      {"no connection for longer than the span", Stand::refused},
      {"a name not found here behind socks5://", Stand::socks5_name},
      {"a name not found here behind socks4://", Stand::socks4_name},
      {"a proxy password holding '@', '/' and '#'", Stand::password},
  };
  const std::string credentials = "us@er7:sec/r#e@t99";
  for (const auto& c : cases) {
    for (uint32_t workers : {1u, 16u}) {
      std::optional<TlsRefusal> tls;
      std::optional<Socks5Refusal> socks;
      std::optional<HttpsProxyEnv> env;
      std::string base = "https://feed.invalid/datafeed";
      std::string error;  // exact, or a prefix when it ends with "..."
      const std::string closed = closed_port_url();
      const std::string closed_host = closed.substr(7, closed.find("/datafeed") - 7);
      switch (c.stand) {
        case Stand::untrusted_certificate:
          tls.emplace(TlsRefusal::Shape::untrusted_certificate);
          base = tls->base_url();
          error = "the feed cannot be reached: SSL certificate problem: self-signed certificate";
          break;
        case Stand::reset_at_handshake:
          tls.emplace(TlsRefusal::Shape::reset_at_handshake);
          base = tls->base_url();
          error = "the feed cannot be reached: Recv failure: Connection reset by peer";
          break;
        case Stand::refused:
          base = closed;
          error = "the feed cannot be reached: Failed to connect to 127.0.0.1 port ...";
          break;
        case Stand::socks5_name:
        case Stand::socks4_name: {
          socks.emplace(Socks5Refusal::Shape::connect_failed);
          const std::string proxy = (c.stand == Stand::socks5_name ? "socks5://" : "socks4://") +
                                    socks->address().substr(std::string("socks5h://").size());
          env.emplace(proxy);
          base = "https://" + unresolvable_host() + "/datafeed";
          error = "the feed cannot be reached: Could not resolve host: " + unresolvable_host() +
                  " (looked up on this computer, not by the proxy " + proxy + ")";
          break;
        }
        case Stand::password:
          env.emplace("http://" + credentials + "@" + closed_host);
          error = "the feed cannot be reached: the proxy http://" + closed_host + " cannot be reached: ...";
          break;
      }
      TempFolder cache;
      SchedulerHarness h(base);
      h.setup.feed.now_unix = [] { return wednesday; };
      const auto s = h.wait_finished(
          h.enqueue(h.request("EURUSD", tuesday, tuesday_end, cache.path(), "ticks", workers)));
      EXPECT_EQ(s.status, "error") << c.name << ", " << workers;
      if (error.ends_with("...")) {
        EXPECT_EQ(s.error.rfind(error.substr(0, error.size() - 3), 0), 0u) << c.name << ": " << s.error;
      } else {
        EXPECT_EQ(s.error, error) << c.name << ", " << workers;
      }
      EXPECT_EQ(s.failed_hours, 1u) << c.name << ", " << workers << ": one line for the job";
      EXPECT_EQ(s.ticks, 0u) << c.name << ", " << workers;
      if (tls) {
        EXPECT_LE(tls->connections(), 3u * workers) << c.name << ", " << workers;
      }
      if (c.stand == Stand::refused || c.stand == Stand::socks5_name || c.stand == Stand::socks4_name) {
        EXPECT_GE(h.paused_ms.load(), 30000) << c.name << ", " << workers << ": the span was waited out";
      }
      for (const std::string piece : {"us", "er7", "sec", "r#e", "t99", "e@t99", credentials.c_str()}) {
        if (piece.size() >= 3) {
          EXPECT_EQ(s.error.find(piece), std::string::npos) << c.name << ": " << s.error;
        }
      }
      h.wait_idle();
    }
  }
}

TEST(NetworkBlip, AFeedAwayForAFewSecondsIsWaitedOutAndTheJobGoesOn) {
  for (uint32_t workers : {1u, 16u}) {
    FeedServer feed;
    feed.fallback([](const std::string& path) { return real_feed_reply(path, wednesday); });
    // Every connection refused until 3 s have passed on the run's clock.
    ResettingLink link(feed.port(), ResettingLink::RefusedUntilOpened{});
    TempFolder cache;
    SchedulerHarness h(link.base_url());
    h.setup.feed.now_unix = [] { return wednesday; };
    h.setup.feed.pause = [&h, &link](std::chrono::milliseconds d) {
      if ((h.paused_ms += d.count()) >= 3000) link.open();
    };
    const auto s =
        h.wait_finished(h.enqueue(h.request("EURUSD", tuesday, tuesday_end, cache.path(), "ticks", workers)));
    EXPECT_EQ(s.status, "done") << workers << ": " << s.error;
    EXPECT_EQ(s.failed_hours, 0u) << workers;
    EXPECT_EQ(s.ticks, 24u * 3) << workers;
    EXPECT_EQ(feed.requests().size(), 24u) << workers;
    EXPECT_GE(h.paused_ms.load(), 3000) << workers;
    h.wait_idle();
  }
}
