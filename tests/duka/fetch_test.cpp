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
  // Each pause moves the throttle's clock on by its length.
  FetchOutcome fetch(const std::string& url) {
    return fetch_with_retry(
        *session, url,
        [this](milliseconds d) {
          pauses.push_back(d.count());
          clock += d;
        },
        throttle);
  }
  FeedClientHandle client;
  std::unique_ptr<FeedSession> session;
  std::vector<long> pauses;
  std::chrono::steady_clock::time_point clock{};
  Throttle throttle{[this] { return clock; }};
};

const Reply hang{200, {}, Reply::Action::hang, 0, {}};

Reply retry_after(int status, const std::string& value) {
  Reply r = status_reply(status);
  r.headers = {{"Retry-After", value}};
  return r;
}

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
      {"503, 503, 200: a backoff that doubles",
       {status_reply(503), status_reply(503), body_reply({1, 2, 3})},
       FetchOutcome::Kind::body,
       "",
       {2000, 4000},
       3},
      {"six 429",
       {status_reply(429)},
       FetchOutcome::Kind::error,
       "rate limited (429) after 6 attempts",
       {2000, 4000, 8000, 16000, 32000},
       6},
      {"six 503",
       {status_reply(503)},
       FetchOutcome::Kind::error,
       "rate limited (503) after 6 attempts",
       {2000, 4000, 8000, 16000, 32000},
       6},
      {"Retry-After is honoured",
       {retry_after(503, "7"), retry_after(429, "30"), body_reply({1})},
       FetchOutcome::Kind::body,
       "",
       {7000, 30000},
       3},
      {"a Retry-After that is no number: the backoff",
       {retry_after(503, "Wed, 21 Oct 2026 07:28:00 GMT"), body_reply({1})},
       FetchOutcome::Kind::body,
       "",
       {2000},
       2},
      {"500 without retry", {status_reply(500)}, FetchOutcome::Kind::error, "HTTP 500", {}, 1},
      {"403 is a refusal",
       {status_reply(403)},
       FetchOutcome::Kind::refused,
       "the feed refused the download: access denied (HTTP 403)",
       {},
       1},
      {"a challenge is a refusal",
       {challenge_reply()},
       FetchOutcome::Kind::refused,
       "the feed refused the download: a browser challenge (HTTP 202, x-amzn-waf-action: challenge)",
       {},
       1},
      {"a 202 without the challenge header",
       {status_reply(202)},
       FetchOutcome::Kind::error,
       "HTTP 202",
       {},
       1},
      {"a held connection is a refusal",
       {hang},
       FetchOutcome::Kind::refused,
       "the feed refused the download: it held the connection without answering",
       {},
       1},
      {"429s, then a held connection",
       {status_reply(429), status_reply(429), hang},
       FetchOutcome::Kind::refused,
       "the feed refused the download: it held the connection without answering",
       {2000, 4000},
       3},
      {"404 is no data", {status_reply(404)}, FetchOutcome::Kind::no_data, "", {}, 1},
      {"empty 200 is a body", {body_reply({})}, FetchOutcome::Kind::body, "", {}, 1},
  };
  for (const auto& c : cases) {
    FeedServer feed;
    Harness h(feed.base_url(), milliseconds(1000));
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

TEST(FetchWithRetry, ASlowAnswerThatNeverStallsIsRead) {
  FeedServer feed;
  Harness h(feed.base_url(), milliseconds(3000));
  // Four parts 900 ms apart: 3.6 s in all, longer than the stall limit, never stalled that long.
  feed.script("/A/slow", {Reply{200, "abcdefgh", Reply::Action::dribble, 900, {}}});
  auto out = h.fetch(feed.base_url() + "/A/slow");
  ASSERT_EQ(out.kind, FetchOutcome::Kind::body) << out.error;
  EXPECT_EQ(std::string(out.body.begin(), out.body.end()), "abcdefgh");
  EXPECT_EQ(feed.count("/A/slow"), 1u);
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

TEST(FetchWithRetry, ARunOfConnectionsClosedWithoutAnAnswerIsARefusal) {
  // Closed at once, and held first, as the feed does when it turns a program away.
  for (int hold_ms : {0, 200}) {
    DroppingListener drop(hold_ms);
    Harness h(drop.base_url());
    auto out = h.fetch(drop.base_url() + "/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::refused) << hold_ms;
    EXPECT_EQ(out.error, "the feed refused the download: it closed the connections without answering");
    EXPECT_EQ(h.pauses, (std::vector<long>{400, 800, 1200})) << hold_ms;
    EXPECT_EQ(drop.connections(), 4u) << hold_ms;
  }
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
    feed.script("/A/f", {Reply{200, std::string(200, 'z'), action, 0, {}}});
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
  feed.script("/A/f", {Reply{200, std::string(max_body_size + 1, 'z'), Reply::Action::respond, 0, {}}});
  auto out = h.fetch(feed.base_url() + "/A/f");
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  EXPECT_EQ(out.error, "body larger than 9000013 bytes");
  EXPECT_FALSE(out.network_error);
  EXPECT_TRUE(h.pauses.empty());
  EXPECT_EQ(feed.count("/A/f"), 1u);
  feed.script("/A/g", {Reply{200, std::string(max_body_size, 'z'), Reply::Action::respond, 0, {}}});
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
  feed.script("/A/h", {Reply{200, std::string(packed.begin(), packed.end()), Reply::Action::respond, 0, {}}});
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
  Throttle throttle;
  FetchOutcome out = fetch_with_retry(
      session, feed.base_url() + "/slow", [&](milliseconds d) { pauses.push_back(d.count()); }, throttle);
  stopper.join();
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  EXPECT_EQ(out.error, "cancelled");
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(feed.requests().size(), 1u);
  // Once stopped, nothing more is asked.
  EXPECT_EQ(fetch_with_retry(
                session, feed.base_url() + "/slow", [](milliseconds) {}, throttle)
                .error,
            "cancelled");
  EXPECT_EQ(feed.requests().size(), 1u);
}
