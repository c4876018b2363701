#include "duka/fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <random>
#include <thread>

#include "bi5_fixtures.h"
#include "duka/bi5.h"
#include "feed_server.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using std::chrono::milliseconds;

namespace {

// A client on the loopback feed with a short timeout and recorded pauses.
struct Harness {
  explicit Harness(const std::string& base, milliseconds timeout = milliseconds(400)) {
    FeedSettings settings;
    settings.base_url = base;
    settings.timeout = timeout;
    auto built = build_feed_client(settings);
    EXPECT_TRUE(built) << built.error;
    client = *built.value;
    session = std::make_unique<FeedSession>(client);
  }
  FetchOutcome fetch(const std::string& url) {
    return fetch_with_retry(*session, url, [this](milliseconds d) { pauses.push_back(d.count()); });
  }
  FeedClientHandle client;
  std::unique_ptr<FeedSession> session;
  std::vector<long> pauses;
};

const Reply hang{200, {}, Reply::Action::hang, 0};

}  // namespace

TEST(FetchWithRetry, RetryTable) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    FetchOutcome::Kind kind;
    std::string error;  // exact text, or a prefix when it ends with "..."
    std::vector<long> pauses;
    std::size_t requests;
  };
  const Case cases[] = {
      {"503, 503, 200",
       {status_reply(503), status_reply(503), body_reply({1, 2, 3})},
       FetchOutcome::Kind::body,
       "",
       {500, 1000},
       3},
      {"six 429",
       {status_reply(429)},
       FetchOutcome::Kind::error,
       "rate limited (429) after 6 attempts",
       {500, 1000, 1500, 2000, 2500},
       6},
      {"six 503",
       {status_reply(503)},
       FetchOutcome::Kind::error,
       "rate limited (503) after 6 attempts",
       {500, 1000, 1500, 2000, 2500},
       6},
      {"500 without retry", {status_reply(500)}, FetchOutcome::Kind::error, "HTTP 500", {}, 1},
      {"403 without retry", {status_reply(403)}, FetchOutcome::Kind::error, "HTTP 403", {}, 1},
      {"404 is no data", {status_reply(404)}, FetchOutcome::Kind::no_data, "", {}, 1},
      {"empty 200 is a body", {body_reply({})}, FetchOutcome::Kind::body, "", {}, 1},
      {"three timeouts, then 429s",
       {hang, hang, hang, status_reply(429)},
       FetchOutcome::Kind::error,
       "rate limited (429) after 6 attempts",
       {400, 800, 1200, 2000, 2500},
       6},
      {"five 429, then a timeout",
       {status_reply(429), status_reply(429), status_reply(429), status_reply(429), status_reply(429), hang},
       FetchOutcome::Kind::error,
       "network: ...",
       {500, 1000, 1500, 2000, 2500},
       6},
      {"timeout, then 200", {hang, body_reply({7})}, FetchOutcome::Kind::body, "", {400}, 2},
  };
  for (const auto& c : cases) {
    FeedServer feed;
    Harness h(feed.base_url(), milliseconds(800));
    feed.script("/X/2024/00/01/00h_ticks.bi5", c.replies);
    auto out = h.fetch(feed.base_url() + "/X/2024/00/01/00h_ticks.bi5");
    EXPECT_EQ(out.kind, c.kind) << c.name << ": " << out.error;
    if (c.error.size() > 3 && c.error.ends_with("...")) {
      EXPECT_EQ(out.error.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << c.name << ": " << out.error;
    } else {
      EXPECT_EQ(out.error, c.error) << c.name;
    }
    EXPECT_EQ(h.pauses, c.pauses) << c.name;
    EXPECT_EQ(feed.count("/X/2024/00/01/00h_ticks.bi5"), c.requests) << c.name;
  }
}

TEST(FetchWithRetry, BodyIsPassedOnWithTheUserAgent) {
  FeedServer feed;
  Harness h(feed.base_url());
  feed.script("/A/f", {body_reply({'a', 'b', 0, 'c'})});
  auto out = h.fetch(feed.base_url() + "/A/f");
  ASSERT_EQ(out.kind, FetchOutcome::Kind::body);
  EXPECT_EQ(out.body, (std::vector<unsigned char>{'a', 'b', 0, 'c'}));
  EXPECT_EQ(feed.last_user_agent(), "LorvaneStudio/1.0");
}

TEST(FetchWithRetry, FourDroppedConnectionsAreANetworkError) {
  DroppingListener drop;
  Harness h(drop.base_url());
  auto out = h.fetch(drop.base_url() + "/A/f");
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  EXPECT_EQ(out.error.rfind("network: ", 0), 0u) << out.error;
  EXPECT_TRUE(out.network_error);
  EXPECT_EQ(h.pauses, (std::vector<long>{400, 800, 1200}));
  EXPECT_EQ(drop.connections(), 4u);
}

TEST(FetchWithRetry, RefusedConnectionIsANetworkError) {
  const auto base = closed_port_url();
  Harness h(base);
  auto out = h.fetch(base + "/A/f");
  EXPECT_EQ(out.error.rfind("network: ", 0), 0u) << out.error;
  EXPECT_EQ(h.pauses.size(), 3u);
}

TEST(FetchWithRetry, BrokenBodiesFailWithTheirOwnTextAndNoRetry) {
  for (auto action : {Reply::Action::stall_body, Reply::Action::cut_body}) {
    FeedServer feed;
    Harness h(feed.base_url(), milliseconds(500));
    feed.script("/A/f", {Reply{200, std::string(200, 'z'), action, 0}});
    auto out = h.fetch(feed.base_url() + "/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
    EXPECT_FALSE(out.error.empty());
    EXPECT_NE(out.error.rfind("network: ", 0), 0u) << out.error;
    EXPECT_FALSE(out.network_error);
    EXPECT_TRUE(h.pauses.empty());
    EXPECT_EQ(feed.count("/A/f"), 1u);
  }
}

TEST(FetchWithRetry, ABodyAboveTheCapIsAFailedBodyRead) {
  FeedServer feed;
  Harness h(feed.base_url(), milliseconds(20000));
  feed.script("/A/f", {Reply{200, std::string(max_body_size + 1, 'z'), Reply::Action::respond, 0}});
  auto out = h.fetch(feed.base_url() + "/A/f");
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  EXPECT_EQ(out.error, "body larger than 9000013 bytes");
  EXPECT_FALSE(out.network_error);
  EXPECT_TRUE(h.pauses.empty());
  EXPECT_EQ(feed.count("/A/f"), 1u);
  feed.script("/A/g", {Reply{200, std::string(max_body_size, 'z'), Reply::Action::respond, 0}});
  auto whole = h.fetch(feed.base_url() + "/A/g");
  EXPECT_EQ(whole.kind, FetchOutcome::Kind::body) << whole.error;
  EXPECT_EQ(whole.body.size(), max_body_size);
}

TEST(FetchWithRetry, TheCapHoldsTheFullestHourEvenWhenItDoesNotCompress) {
  // As many ticks as an hour file may unpack to, every field drawn at random.
  std::mt19937 draw(7);
  std::vector<FeedTick> ticks(max_hour_ticks_size / 20);
  for (FeedTick& t : ticks)
    t = {static_cast<uint32_t>(draw()), static_cast<int32_t>(draw()), static_cast<int32_t>(draw()),
         std::bit_cast<float>(static_cast<uint32_t>(draw())),
         std::bit_cast<float>(static_cast<uint32_t>(draw()))};
  const std::vector<unsigned char> packed = lzma_pack(tick_bytes(ticks));
  EXPECT_LE(packed.size(), max_body_size);
  FeedServer feed;
  Harness h(feed.base_url(), milliseconds(20000));
  feed.script("/A/h", {Reply{200, std::string(packed.begin(), packed.end()), Reply::Action::respond, 0}});
  auto fetched = h.fetch(feed.base_url() + "/A/h");
  ASSERT_EQ(fetched.kind, FetchOutcome::Kind::body) << fetched.error;
  auto unpacked = lzma_unpack(fetched.body);
  ASSERT_TRUE(unpacked) << unpacked.error;
  EXPECT_EQ(unpacked.value->size(), max_hour_ticks_size);
}

TEST(FeedClient, RefusesPlainHttpToOtherHosts) {
  FeedSettings settings;
  settings.base_url = "http://example.com/datafeed";
  auto built = build_feed_client(settings);
  EXPECT_FALSE(built);
  EXPECT_EQ(built.error,
            "feed address must be https (plain http only to a loopback host): http://example.com/datafeed");
}

TEST(FetchWithRetry, AStopEndsTheTransferAndTheRetries) {
  FeedServer feed;
  feed.script("/slow", {hang});
  Harness h(feed.base_url(), std::chrono::minutes(10));
  std::atomic<bool> stop{false};
  FeedSession session(h.client, 1, [&] { return stop.load(); });
  std::thread stopper([&] {
    while (feed.requests().empty()) std::this_thread::sleep_for(milliseconds(5));
    stop.store(true);
  });
  std::vector<long> pauses;
  FetchOutcome out = fetch_with_retry(session, feed.base_url() + "/slow",
                                      [&](milliseconds d) { pauses.push_back(d.count()); });
  stopper.join();
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  EXPECT_EQ(out.error, "cancelled");
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(feed.requests().size(), 1u);
  // Once stopped, nothing more is asked.
  EXPECT_EQ(fetch_with_retry(session, feed.base_url() + "/slow", [](milliseconds) {}).error, "cancelled");
  EXPECT_EQ(feed.requests().size(), 1u);
}
