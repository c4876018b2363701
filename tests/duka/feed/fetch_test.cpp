/*
 * Exercises fetch_with_retry, with the reading of Retry-After and the sorting of failed transfers
 * beneath it, against small servers and proxies on the loopback interface that misbehave in
 * scripted ways. A test scripts its answers, builds a client through Harness, fetches one address,
 * then compares the outcome's kind and text, the recorded pauses and the number of requests or
 * connections seen at the other end. Pauses are recorded instead of slept, and they drive the
 * clock the throttle measures its spans by, so 900 s of retries run in moments. Tests that set a
 * proxy do so before the client is built and keep it set through the fetch.
 */
#include "duka/feed/fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <ctime>
#include <optional>
#include <random>
#include <thread>

#include "duka/feed/bi5.h"
#include "tests/duka/bi5_fixtures.h"
#include "tests/duka/feed_server.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using std::chrono::milliseconds;

namespace {

// The feed's clock and the client's: 21 October 2026, 07:28:00 UTC.
constexpr int64_t feed_now = 1792567680;

// A client on the loopback feed with a short timeout and recorded pauses.
struct Harness {
  // The timeout is the limit on silence during a transfer and connect_timeout the limit on setting
  // up the connection. Both are short in real time, so a test that needs a slow or large answer
  // has to pass a longer one.
  explicit Harness(const std::string& base, milliseconds timeout = milliseconds(400),
                   milliseconds connect_timeout = milliseconds(300)) {
    FeedSettings settings;
    settings.base_url = base;
    settings.timeout = timeout;
    settings.connect_timeout = connect_timeout;
    // The wall clock is fixed because Retry-After dates are turned into waits against it: a date
    // of 07:28:30 is then 30 s away on any day the tests run.
    settings.now_unix = [] { return feed_now; };
    auto built = build_feed_client(settings);
    EXPECT_TRUE(built) << built.error;
    client = *built.value;
    session = std::make_unique<FeedSession>(client);
  }
  // Each pause moves the throttle's clock on by its length; with `stretch` set, real time also moves
  // it, that many times as fast (60 makes the stall limit of a second a minute, as the real one).
  FetchOutcome fetch(const std::string& url) {
    // The callback returns at once instead of sleeping. Moving the clock on is what lets a span
    // pass: with stretch at 0 and no such step, the throttle would see all the requests at the
    // same instant and a refusal span would not fill.
    return fetch_with_retry(
        *session, url,
        [this](milliseconds d) {
          pauses.push_back(d.count());
          clock += d;
        },
        throttle);
  }
  // Kept beside the session so that a test can open a further session on the same client, as the
  // stop test does.
  FeedClientHandle client;
  std::unique_ptr<FeedSession> session;
  std::vector<long> pauses;
  // Starts at the zero of steady_clock, so its distance from a default time_point is the sum of
  // the pauses so far.
  std::chrono::steady_clock::time_point clock{};
  // At 0 the real time a request takes does not count at all, which makes the recorded pauses
  // exact and repeatable. Tests of held answers raise it, because their time passes inside the
  // request and not in a pause.
  int stretch = 0;
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // The lambda reads clock, stretch and started through this, so those members stay declared above
  // the throttle and a Harness must stay where it was built. With stretch at 60, a real second
  // adds a minute to what the pauses have added.
  Throttle throttle{[this] { return clock + (std::chrono::steady_clock::now() - started) * stretch; }};
};

// An hour file as the feed packs it, and its ticks unpacked.
const std::vector<unsigned char> hour_ticks =
    tick_bytes({{1000, 108002, 108000, 1.5f, 0.75f}, {2000, 108001, 108000, 1.0f, 1.0f}});
// Packed from hour_ticks, so it has to stay below it: objects at namespace scope in one file are
// initialised from top to bottom.
const std::vector<unsigned char> hour_file = lzma_pack(hour_ticks);

// Copies by range and not through a C string, so zero bytes inside packed data survive and the
// size stays that of the input.
std::string text_of(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Shared by the tests of held answers and of stopping. The status is of no use to the client, as
// no answer arrives before the stall limit or a stop ends the transfer.
const Reply hang{200, {}, Reply::Action::hang, 0, {}};

// The pauses of a fetch that finds no connection through the span of 30 s: doubling from 400 ms
// up to 8 s, then the request that finds the span over.
const std::vector<long> no_connection_pauses{400, 800, 1600, 3200, 6400, 8000, 8000, 8000};

// Takes the header as text, so a case can send seconds, a date or nonsense. It replaces the
// reply's headers, so further ones such as Date have to be added afterwards.
Reply retry_after(int status, const std::string& value) {
  Reply r = status_reply(status);
  r.headers = {{"Retry-After", value}};
  return r;
}

}  // namespace

// One row per rule on how an answer is judged: as a body, as no data, as a plain error, as a
// refusal that ends the fetch, or as something to ask for again after a pause.
TEST(FetchWithRetry, RetryTable) {
  struct Case {
    const char* name;
    // The last reply goes on answering once the list is used up, so a single 429 is enough for the
    // six asks of its row.
    std::vector<Reply> replies;
    FetchOutcome::Kind kind;
    std::string error;  // exact text, or a prefix when it ends with "..."
    // Milliseconds, in order, compared exactly. In the 504 row the first five add up to 62 s and
    // fourteen of 60 s bring the total to 902 s; one pause earlier it stood at 842 s, still short
    // of the 900 s span.
    std::vector<long> pauses;
    // One more than the number of pauses, except where a Retry-After date has already passed: that
    // row asks twice and records no pause, since a wait of nothing does not reach the callback.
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
      {"a Retry-After as an HTTP date holds until then",
       {retry_after(503, "Wed, 21 Oct 2026 07:28:30 GMT"), retry_after(429, "Wed, 21 Oct 2026 07:31:00 GMT"),
        body_reply({1})},
       FetchOutcome::Kind::body,
       "",
       {30000, 180000},
       3},
      {"a Retry-After date is read on the answer's own clock, ten minutes behind the client's",
       {[] {
          // Measured against the answer's own Date, 07:18:30 less 07:18:00 gives the 30 s
          // expected. Against the client's 07:28:00 the same value would lie nine and a half
          // minutes in the past and give no wait.
          Reply r = retry_after(503, "Wed, 21 Oct 2026 07:18:30 GMT");
          r.headers.push_back({"Date", "Wed, 21 Oct 2026 07:18:00 GMT"});
          return r;
        }(),
        body_reply({1})},
       FetchOutcome::Kind::body,
       "",
       {30000},
       2},
      {"a Retry-After date already past: no wait",
       {retry_after(503, "Wednesday, 21-Oct-26 07:27:00 GMT"), body_reply({1})},
       FetchOutcome::Kind::body,
       "",
       {},
       2},
      {"a Retry-After that is neither: the backoff",
       {retry_after(503, "soon"), body_reply({1})},
       FetchOutcome::Kind::body,
       "",
       {2000},
       2},
      {"a Cloudflare challenge is a refusal, whatever its status",
       {cf_challenge_reply()},
       FetchOutcome::Kind::refused,
       "the feed refused the download: a browser challenge (HTTP 429, cf-mitigated: challenge)",
       {},
       1},
      {"a 503 challenge too",
       {[] {
         // The status is changed to one that would otherwise be retried as rate limiting, so the
         // row shows that the challenge header is judged before the status.
         Reply r = cf_challenge_reply();
         r.status = 503;
         return r;
       }()},
       FetchOutcome::Kind::refused,
       "the feed refused the download: a browser challenge (HTTP 503, cf-mitigated: challenge)",
       {},
       1},
      {"a web page for a file is a refusal",
       {web_page_reply()},
       FetchOutcome::Kind::refused,
       "the feed refused the download: a web page instead of the file (HTTP 200)",
       {},
       1},
      {"a page known only by its first bytes",
       {body_reply(std::vector<unsigned char>{' ', '<', 'h', 't', 'm', 'l', '>'})},
       FetchOutcome::Kind::refused,
       "the feed refused the download: a web page instead of the file (HTTP 200)",
       {},
       1},
      {"a redirect to a challenge page is a refusal",
       {redirect_reply()},
       FetchOutcome::Kind::refused,
       "the feed refused the download: a redirect instead of the file (HTTP 302)",
       {},
       1},
      {"a body cut mid-stream is asked once more",
       {Reply{200, std::string(200, 'z'), Reply::Action::cut_body, 0, {}}, body_reply({7})},
       FetchOutcome::Kind::body,
       "",
       {400},
       2},
      {"500 without retry", {status_reply(500)}, FetchOutcome::Kind::error, "HTTP 500", {}, 1},
      {"a gateway's 502 and 504 are a blip: the backoff, then the file",
       {status_reply(502), status_reply(504), body_reply({1})},
       FetchOutcome::Kind::body,
       "",
       {2000, 4000},
       3},
      {"a gateway's 502 with a Retry-After still waits the backoff",
       {retry_after(502, "30"), body_reply({1})},
       FetchOutcome::Kind::body,
       "",
       {2000},
       2},
      {"a 504 that persists over the refusal span is the feed's refusal",
       {status_reply(504)},
       FetchOutcome::Kind::refused,
       "the feed refused the download: gateway error (504) on every request for 900 s",
       {2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000,
        60000, 60000, 60000, 60000},
       20},
      {"every answer 429 with the longest Retry-After: refused once they span more than it",
       {retry_after(429, "600")},
       FetchOutcome::Kind::refused,
       "the feed refused the download: rate limited (429) on every request for 900 s",
       {600000, 600000},
       3},
      {"a Retry-After beyond the longest pause is cut to it",
       {retry_after(503, "3600")},
       FetchOutcome::Kind::refused,
       "the feed refused the download: rate limited (503) on every request for 900 s",
       {600000, 600000},
       3},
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
      {"404 is no data", {status_reply(404)}, FetchOutcome::Kind::no_data, "", {}, 1},
      {"empty 200 is a body", {body_reply({})}, FetchOutcome::Kind::body, "", {}, 1},
  };
  // Server, client and throttle are made anew for each row, so that no backoff, span or request
  // count carries over from the row before.
  for (const auto& c : cases) {
    FeedServer feed;
    Harness h(feed.base_url(), milliseconds(1000));
    feed.script("/X/2024/00/01/00h_ticks.bi5", c.replies);
    auto out = h.fetch(feed.base_url() + "/X/2024/00/01/00h_ticks.bi5");
    EXPECT_EQ(out.kind, c.kind) << c.name << ": " << out.error;
    // The length check keeps a bare "..." from becoming an empty prefix, which any text would
    // match.
    if (c.error.size() > 3 && c.error.ends_with("...")) {
      // Searching backwards from position 0 can match only at the very start, so this is a test
      // for a prefix and not for the text anywhere in the message.
      EXPECT_EQ(out.error.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << c.name << ": " << out.error;
    } else {
      EXPECT_EQ(out.error, c.error) << c.name;
    }
    EXPECT_EQ(h.pauses, c.pauses) << c.name;
    EXPECT_EQ(feed.count("/X/2024/00/01/00h_ticks.bi5"), c.requests) << c.name;
  }
}

// The timeout bounds the silence between parts, not the length of the transfer: gaps of 0.9 s stay
// under 3 s although the whole answer takes longer than that.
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
  // The zero byte in the middle shows that the body is carried by its length and is not cut where
  // a C string would end.
  feed.script("/A/f", {body_reply({'a', 'b', 0, 'c'})});
  auto out = h.fetch(feed.base_url() + "/A/f");
  ASSERT_EQ(out.kind, FetchOutcome::Kind::body);
  EXPECT_EQ(out.body, (std::vector<unsigned char>{'a', 'b', 0, 'c'}));
  EXPECT_EQ(feed.last_user_agent(), "LorvaneStudio/1.0");
}

TEST(FetchWithRetry, ConnectionsClosedWithoutAnAnswerForTheRefusalSpanAreARefusal) {
  // Closed at once, and held first, as the feed does when it turns a program away: each close waits
  // out the backoff, and the close that comes 30 s after the first is the refusal.
  for (int hold_ms : {0, 200}) {
    DroppingListener drop(hold_ms);
    Harness h(drop.base_url());
    auto out = h.fetch(drop.base_url() + "/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::refused) << hold_ms;
    EXPECT_EQ(out.error, "the feed refused the download: it closed the connections without answering");
    // The closes fall at 0, 2, 6, 14 and 30 s on the throttle's clock, so reaching 30 s exactly
    // already counts as the span. The 200 ms holds add nothing, as real time does not move this
    // clock.
    EXPECT_EQ(h.pauses, (std::vector<long>{2000, 4000, 8000, 16000})) << hold_ms;
    EXPECT_EQ(drop.connections(), 5u) << hold_ms;
  }
}

TEST(FetchWithRetry, ABlipOfResetsIsWaitedOutWithTheBackoff) {
  // Four requests reset in a row, 14 s in all: a blip, not the feed turning the program away.
  FeedServer feed;
  feed.script("/A/f", {body_reply({5, 6})});
  // The link stands in front of the feed and the client is given the link's address, so the first
  // four connections are reset before the feed sees them and the fifth goes through.
  ResettingLink link(feed.port(), 4);
  Harness h(link.base_url());
  auto out = h.fetch(link.base_url() + "/A/f");
  ASSERT_EQ(out.kind, FetchOutcome::Kind::body) << out.error;
  EXPECT_EQ(out.body, (std::vector<unsigned char>{5, 6}));
  // The resets come at 0, 2, 6 and 14 s and the ask at 30 s is answered. These are the same pauses
  // as in the test of closed connections, so it is the answer to the fifth ask alone that decides
  // between a body and a refusal.
  EXPECT_EQ(h.pauses, (std::vector<long>{2000, 4000, 8000, 16000}));
  EXPECT_EQ(link.resets(), 4u);
}

TEST(FetchWithRetry, AHeldAnswerIsABlipAskedAgainOnANewConnection) {
  FeedServer feed;
  Harness h(feed.base_url(), milliseconds(1000));
  // The real limit of 1 s then reads as a minute on the throttle's clock. One held answer is still
  // asked again, however long that minute is next to the pauses.
  h.stretch = 60;
  feed.script("/A/f", {hang, body_reply({4, 2})});
  auto out = h.fetch(feed.base_url() + "/A/f");
  ASSERT_EQ(out.kind, FetchOutcome::Kind::body) << out.error;
  EXPECT_EQ(out.body, (std::vector<unsigned char>{4, 2}));
  EXPECT_EQ(feed.count("/A/f"), 2u);
  // The second ask goes out on a fresh connection; the one that was held is given up and not
  // reused.
  EXPECT_EQ(feed.connections(), 2u);
}

TEST(FetchWithRetry, AnswersHeldOverTheRefusalSpanAreARefusal) {
  // Each held answer takes the stall limit, a minute on the stretched clock: the fourth lies well
  // past the span, each asked on a connection of its own.
  FeedServer feed;
  // The stall limit is a real second per ask, so the four asks cost about four seconds of running
  // time; a longer timeout here lengthens the test by four times as much.
  Harness h(feed.base_url(), milliseconds(1000));
  h.stretch = 60;
  feed.script("/A/f", {hang});
  auto out = h.fetch(feed.base_url() + "/A/f");
  EXPECT_EQ(out.kind, FetchOutcome::Kind::refused) << out.error;
  EXPECT_EQ(out.error, "the feed refused the download: it held the connection without answering");
  EXPECT_EQ(feed.count("/A/f"), 4u);
  EXPECT_EQ(feed.connections(), 4u);
}

TEST(FetchWithRetry, AProxyThatRefusesTheTunnelEndsAtOnceNamingItAndItsAnswer) {
  for (int status : {407, 502}) {
    // Both statuses end the fetch, even 502, which is retried when it comes as the answer for the
    // file. Here it answers the CONNECT, so it is the proxy's word and not the gateway's.
    RawListener proxy([status](const std::string&) { return proxy_refusal(status); });
    HttpsProxyEnv env(proxy.address());
    // Names under .invalid are reserved and do not resolve, so a request that went around the
    // proxy would fail with a different text.
    Harness h("https://datafeed.invalid/datafeed");
    auto out = h.fetch("https://datafeed.invalid/datafeed/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::unreachable) << status;
    EXPECT_EQ(out.error, "the feed cannot be reached: the proxy " + proxy.address() +
                             " refused the tunnel (HTTP " + std::to_string(status) + ")");
    EXPECT_TRUE(h.pauses.empty()) << status;
    // Comparing the whole list shows two things: there was a single attempt, and the proxy was
    // told the host and port but not the path of the file.
    EXPECT_EQ(proxy.requests(), std::vector<std::string>{"CONNECT datafeed.invalid:443 HTTP/1.1"}) << status;
  }
}

TEST(FetchWithRetry, TheProxyIsNamedWithoutItsCredentials) {
  RawListener proxy([](const std::string&) { return proxy_refusal(407); });
  const std::string address = proxy.address();
  HttpsProxyEnv env("http://trader:s3cret@" + address.substr(7));
  Harness h("https://datafeed.invalid/datafeed");
  auto out = h.fetch("https://datafeed.invalid/datafeed/A/f");
  EXPECT_EQ(out.error, "the feed cannot be reached: the proxy " + address + " refused the tunnel (HTTP 407)");
  EXPECT_EQ(proxy.requests().size(), 1u);
}

// The outcome is an error about this one file and not a refusal by the feed: in the retry table
// the same kind of answer, with nothing else answered in between, ends as refused.
TEST(FetchWithRetry, AFileTheGatewayKeepsFailingWhileOthersComeFailsOnceItsAnswersSpanTheRefusalSpan) {
  // Other requests of the run are answered between this file's asks: the run's span starts again
  // each time, the file's own does not.
  FeedServer feed;
  Harness h(feed.base_url());
  feed.script("/A/f", {status_reply(502)});
  // Called directly and not through Harness::fetch, because the callback has one more thing to do
  // in each pause.
  auto out = fetch_with_retry(
      *h.session, feed.base_url() + "/A/f",
      [&](milliseconds d) {
        h.pauses.push_back(d.count());
        h.clock += d;
        // Plays the part of another request of the run being answered. It clears the shared
        // backoff, which is why the pauses stay at 2000 ms and do not double.
        h.throttle.answered();
      },
      h.throttle);
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error) << out.error;
  EXPECT_EQ(out.error, "HTTP 502 on every ask for 900 s");
  // Each answer between starts the backoff again: an ask every two seconds, past 900 s.
  EXPECT_EQ(feed.count("/A/f"), 452u);
  // After 450 pauses the file's answers span exactly 900 s and it is asked once more; the 451st
  // pause makes 902 s, and that answer ends it. This span therefore has to be exceeded, not just
  // reached.
  EXPECT_EQ(h.pauses, std::vector<long>(451, 2000));
}

TEST(FetchWithRetry, ASocksProxyThatTurnsTheConnectionAwayEndsAtOnceNamingItAndItsAnswer) {
  using Shape = Socks5Refusal::Shape;
  struct Case {
    Shape shape;
    // The code in the SOCKS5 answer to a connect request. The other two shapes end before such an
    // answer is due, so their rows carry 0.
    unsigned char reply;
    bool credentials;
    // The wording expected inside the parentheses of the error. It has to match exactly, as the
    // whole line is compared.
    std::string answer;
  };
  const Case cases[] = {
      {Shape::connect_failed, 5, false, "connection refused"},
      {Shape::connect_failed, 1, false, "general SOCKS server failure"},
      {Shape::connect_failed, 2, true, "connection not allowed by its rules"},
      {Shape::connect_failed, 4, false, "host unreachable"},
      {Shape::no_acceptable_method, 0, false, "no authentication method was acceptable"},
      {Shape::no_acceptable_method, 0, true, "no authentication method was acceptable"},
      {Shape::credentials_refused, 0, true, "the username and password were refused"},
  };
  for (const auto& c : cases) {
    Socks5Refusal proxy(c.shape, c.reply);
    const std::string address = proxy.address();
    // The bare address is kept for the expected text, so a row with credentials also shows that
    // they do not reach the message.
    HttpsProxyEnv env(c.credentials ? with_credentials(address, "trader:s3cret") : address);
    Harness h("https://datafeed.invalid/datafeed");
    auto out = h.fetch("https://datafeed.invalid/datafeed/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::unreachable) << c.answer << ": " << out.error;
    EXPECT_EQ(out.error, "the feed cannot be reached: the proxy " + address +
                             " refused the connection (SOCKS: " + c.answer + ")");
    EXPECT_TRUE(h.pauses.empty()) << c.answer;
    EXPECT_EQ(proxy.connections(), 1u) << c.answer;
    if (c.shape == Shape::connect_failed) {
      // The proxy received the host as a name and not as an address, so the name was left for it
      // to look up. The other shapes turn the client away before it has said where it wants to go.
      EXPECT_EQ(proxy.targets(), std::vector<std::string>{"datafeed.invalid:443"}) << c.answer;
    }
    if (c.shape == Shape::credentials_refused) {
      // With one entry in the list, the name was offered once and not tried again after it was
      // refused.
      EXPECT_EQ(proxy.users(), std::vector<std::string>{"trader"}) << c.answer;
    }
  }
}

TEST(FetchWithRetry, AProxyThatIsNotRunningIsNamedAsTheOneThatCannotBeReached) {
  const std::string closed = closed_port_url();
  // Keeps scheme, host and port and drops the path, because a proxy setting takes no path.
  const std::string proxy = closed.substr(0, closed.find("/datafeed"));
  const std::string port = proxy.substr(proxy.rfind(':') + 1);
  for (const std::string scheme : {"http://", "socks5://", "socks5h://"}) {
    // The same seven-character cut swaps the scheme. This is the address as the message should
    // show it, while the setting on the next line carries the credentials as well.
    const std::string address = scheme + proxy.substr(7);
    HttpsProxyEnv env(scheme + "trader:s3cret@" + proxy.substr(7));
    Harness h("https://datafeed.invalid/datafeed");
    auto out = h.fetch("https://datafeed.invalid/datafeed/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::unreachable) << scheme << ": " << out.error;
    const std::string head = "the feed cannot be reached: the proxy " + address + " cannot be reached: ";
    // Only the beginning is fixed. What follows is the reason from the layer below, of which the
    // test asks no more than that it names the port and leaves out the password.
    EXPECT_EQ(out.error.rfind(head, 0), 0u) << out.error;
    EXPECT_NE(out.error.find(port), std::string::npos) << out.error;
    EXPECT_EQ(out.error.find("s3cret"), std::string::npos) << out.error;
    // A proxy that cannot be reached is retried over the full span, like a feed that cannot be
    // reached. One that answers with a refusal ends the fetch with no pause.
    EXPECT_EQ(h.pauses, no_connection_pauses) << scheme;
  }
  // A host no_proxy names goes around the proxy: the line is the feed's own.
  HttpsProxyEnv env(proxy);
  // The entry with a leading dot covers hosts under that domain, and the blank after the comma
  // must not spoil it. The proxy is still set at this point, so the exception alone keeps it out
  // of the message.
  lrv::testing::ScopedEnv around("no_proxy", "example.org, .invalid");
  Harness h("https://datafeed.invalid/datafeed");
  auto out = h.fetch("https://datafeed.invalid/datafeed/A/f");
  EXPECT_EQ(out.error.find("the proxy"), std::string::npos) << out.error;
}

TEST(FetchWithRetry, AWholeAnswerThatDoesNotUnpackIsAskedAgainOnANewConnection) {
  const std::string file = text_of(hour_file);
  // Its Content-Length will match these bytes, so the transfer succeeds by the rules of HTTP and
  // the damage shows only when the file is unpacked.
  const std::string cut = file.substr(0, file.size() / 2);
  struct Case {
    const char* name;
    std::string first;  // the first answer, raw
  };
  const Case cases[] = {
      {"a file cut inside its LZMA block, served whole",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(cut.size()) + "\r\n\r\n" + cut},
      {"a Content-Length of half the body",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size() / 2) + "\r\n\r\n" + file},
  };
  for (const auto& c : cases) {
    std::atomic<int> asked{0};
    // The first request gets the broken answer and later ones the whole file. In the second case
    // half the file is still unread on the first connection, so reusing it would take leftover
    // bytes for the next answer.
    RawListener feed([&](const std::string&) {
      return asked++ == 0
                 ? c.first
                 : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()) + "\r\n\r\n" + file;
    });
    Harness h(feed.base_url());
    // The size limit as last argument is what asks for unpacking. Harness::fetch leaves it out,
    // and its callers get the body as it came.
    auto out = fetch_with_retry(
        *h.session, feed.base_url() + "/A/f", [&](milliseconds d) { h.pauses.push_back(d.count()); },
        h.throttle, {}, max_hour_ticks_size);
    ASSERT_EQ(out.kind, FetchOutcome::Kind::body) << c.name << ": " << out.error;
    EXPECT_EQ(out.body, hour_file) << c.name;
    EXPECT_EQ(out.unpacked, hour_ticks) << c.name;
    EXPECT_EQ(feed.requests().size(), 2u) << c.name;
    EXPECT_EQ(feed.connections(), 2u) << c.name;
    // A body that does not unpack waits the short 400 ms given to a broken transfer, not the 2 s
    // backoff kept for rate limits, gateway errors and closed connections.
    EXPECT_EQ(h.pauses, std::vector<long>{400}) << c.name;
  }
}

TEST(FetchWithRetry, AnAnswerThatTwiceDoesNotUnpackFailsWithTheUnpackersText) {
  FeedServer feed;
  Harness h(feed.base_url());
  // Eight bytes are missing from the end, but the reply is complete in itself. It answers both
  // asks, so the second failure is the one reported.
  feed.script("/A/f", {body_reply(std::vector<unsigned char>(hour_file.begin(), hour_file.end() - 8))});
  auto out = fetch_with_retry(
      *h.session, feed.base_url() + "/A/f", [&](milliseconds d) { h.pauses.push_back(d.count()); },
      h.throttle, {}, max_hour_ticks_size);
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  EXPECT_EQ(out.error, "lzma: unexpected end of input");
  // The bytes arrived, so the failure belongs to the file and is not marked as one of the network.
  EXPECT_FALSE(out.network_error);
  EXPECT_EQ(feed.count("/A/f"), 2u);
  EXPECT_EQ(feed.connections(), 2u);
  // Unasked to unpack, the same answer is a body.
  auto raw = h.fetch(feed.base_url() + "/A/f");
  EXPECT_EQ(raw.kind, FetchOutcome::Kind::body);
  EXPECT_TRUE(raw.unpacked.empty());
}

TEST(FetchWithRetry, ABodyAProxyCompressedIsReadAndNoEncodingIsAskedFor) {
  FeedServer feed;
  Harness h(feed.base_url());
  feed.script(
      "/A/f",
      {Reply{
          200, gzip_packed(text_of(hour_file)), Reply::Action::respond, 0, {{"Content-Encoding", "gzip"}}}});
  auto out = fetch_with_retry(
      *h.session, feed.base_url() + "/A/f", [&](milliseconds d) { h.pauses.push_back(d.count()); },
      h.throttle, {}, max_hour_ticks_size);
  ASSERT_EQ(out.kind, FetchOutcome::Kind::body) << out.error;
  // Only the gzip layer is taken off on the way in. The body is the LZMA file again, and that is
  // what gets unpacked into the ticks.
  EXPECT_EQ(out.body, hour_file);
  EXPECT_EQ(out.unpacked, hour_ticks);
  EXPECT_EQ(feed.count("/A/f"), 1u);
  // The request offers no encoding, yet an answer that carries one is still decoded.
  EXPECT_EQ(feed.last_accept_encoding(), "");
}

TEST(FetchWithRetry, NoConnectionAtAllMeansTheFeedCannotBeReached) {
  // A port nobody listens on refuses at once; a full queue of connections times out.
  FullBacklogListener full;
  // The two addresses fail differently, one at once and one after the 300 ms connect limit, but
  // must end in the same kind and with the same pauses.
  for (const std::string& base : {closed_port_url(), full.base_url()}) {
    Harness h(base);
    auto out = h.fetch(base + "/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::unreachable) << base << ": " << out.error;
    EXPECT_EQ(out.error.rfind("the feed cannot be reached: ", 0), 0u) << out.error;
    // Nine requests, at 0, 0.4, 1.2, 2.8, 6, 12.4, 20.4, 28.4 and 36.4 s on the throttle's clock.
    // At 28.4 s the span of 30 s is still open, so one more pause follows. Time spent waiting for
    // a connection is not counted here.
    EXPECT_EQ(h.pauses, no_connection_pauses) << base;
  }
}

TEST(FetchWithRetry, AHandshakeThatFailsTheSameWayThreeTimesEndsAtOnceNamingIt) {
  // A certificate the client does not trust (an intercepting proxy, a captive portal, a clock far
  // off), and every handshake reset: no later request escapes either.
  for (const auto shape : {TlsRefusal::Shape::untrusted_certificate, TlsRefusal::Shape::reset_at_handshake}) {
    TlsRefusal feed(shape);
    // The connection's limit covers its handshake: room enough that a busy machine fails it only
    // the stand-in's way.
    Harness h(feed.base_url(), milliseconds(400), milliseconds(5000));
    auto out = h.fetch(feed.base_url() + "/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::unreachable) << out.error;
    // The certificate's text is compared whole. For the reset only the opening and the word
    // "reset" are required, the rest being left to the layers below.
    if (shape == TlsRefusal::Shape::untrusted_certificate) {
      EXPECT_EQ(out.error, "the feed cannot be reached: SSL certificate problem: self-signed certificate");
    } else {
      EXPECT_EQ(out.error.rfind("the feed cannot be reached: ", 0), 0u) << out.error;
      EXPECT_NE(out.error.find("reset"), std::string::npos) << out.error;
    }
    // Three asks within 1.2 s, far short of the 30 s given to a feed that accepts no connection:
    // the same failure three times over is taken as lasting.
    EXPECT_EQ(h.pauses, (std::vector<long>{400, 800})) << out.error;
    EXPECT_EQ(feed.connections(), 3u) << out.error;
  }
}

TEST(FetchWithRetry, AFeedAwayForAFewSecondsIsAskedAgainUntilItComesBack) {
  // Refused for the first 3 s on the throttle's clock, then answering.
  FeedServer feed;
  feed.script("/A/f", {body_reply({9})});
  ResettingLink link(feed.port(), ResettingLink::RefusedUntilOpened{});
  Harness h(link.base_url());
  auto out = fetch_with_retry(
      *h.session, link.base_url() + "/A/f",
      [&](milliseconds d) {
        h.pauses.push_back(d.count());
        h.clock += d;
        // Checked after the clock has moved. The pauses bring it to 0.4, 1.2, 2.8 and 6 s, so the
        // link opens during the fourth pause and the fifth ask is the one that gets through.
        if (h.clock - std::chrono::steady_clock::time_point{} >= std::chrono::seconds(3)) link.open();
      },
      h.throttle);
  ASSERT_EQ(out.kind, FetchOutcome::Kind::body) << out.error;
  EXPECT_EQ(out.body, std::vector<unsigned char>{9});
  EXPECT_EQ(h.pauses, (std::vector<long>{400, 800, 1600, 3200}));
  // The four refused attempts ended at the link, so the feed itself saw a single request.
  EXPECT_EQ(feed.count("/A/f"), 1u);
}

TEST(FetchWithRetry, ANameNotFoundHereBehindASocksProxyIsTheNamesOwnLine) {
  // socks5:// and socks4:// have the client look the feed's name up once the proxy answered.
  for (const std::string scheme : {"socks5://", "socks4://"}) {
    Socks5Refusal proxy(Socks5Refusal::Shape::connect_failed);
    const std::string address = scheme + proxy.address().substr(std::string("socks5h://").size());
    HttpsProxyEnv env(address);
    const std::string base = "https://" + unresolvable_host() + "/datafeed";
    Harness h(base);
    auto out = h.fetch(base + "/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::unreachable) << scheme << ": " << out.error;
    EXPECT_EQ(out.error, "the feed cannot be reached: Could not resolve host: " + unresolvable_host() +
                             " (looked up on this computer, not by the proxy " + address + ")");
    EXPECT_EQ(h.pauses, no_connection_pauses) << scheme;
    // The lookup fails before the client can ask for a connection, so the proxy hears of no target
    // although it was reached.
    EXPECT_TRUE(proxy.targets().empty()) << scheme;
  }
}

TEST(FetchWithRetry, NoPartOfTheProxysUserOrPasswordIsShownWhateverItHolds) {
  const std::string closed = closed_port_url();
  // Cuts seven characters of scheme from the front and the path from the end, which leaves host
  // and port.
  const std::string host = closed.substr(7, closed.find("/datafeed") - 7);
  // The separators of an address appear inside the user and the password. Cutting at the first @,
  // / or # would leave part of them in the message as if it were the host.
  for (const std::string credentials :
       {"user7:se@cret", "user7:sec/ret", "user7:sec#ret", "use@r7:sec/r#e@t99", "user7:s3cret"}) {
    for (const std::string scheme : {"http://", "socks5h://"}) {
      HttpsProxyEnv env(scheme + credentials + "@" + host);
      Harness h("https://datafeed.invalid/datafeed");
      auto out = h.fetch("https://datafeed.invalid/datafeed/A/f");
      EXPECT_EQ(out.kind, FetchOutcome::Kind::unreachable) << credentials << ": " << out.error;
      const std::string head =
          "the feed cannot be reached: the proxy " + scheme + host + " cannot be reached: ";
      EXPECT_EQ(out.error.rfind(head, 0), 0u) << out.error;
      std::size_t at = 0;
      // Walks the pieces between separators. The bound includes the size itself, where substr
      // still gives an empty piece; after the last piece, at becomes size + 1 and the loop ends.
      while (at <= credentials.size()) {
        // When no separator is left the search returns npos, which min turns into the end of the
        // text.
        const auto end = std::min(credentials.find_first_of(":@/#", at), credentials.size());
        const std::string piece = credentials.substr(at, end - at);
        // Pieces of one or two characters could turn up in an ordinary message by chance, so they
        // are passed over. The fourth entry splits into six pieces, of which three are long enough
        // to be looked for.
        if (piece.size() >= 3) {
          EXPECT_EQ(out.error.find(piece), std::string::npos) << piece << ": " << out.error;
        }
        at = end + 1;
      }
      EXPECT_EQ(out.error.find(credentials), std::string::npos) << out.error;
    }
  }
}

// The result code alone does not settle the kind. Code 28 appears in the table as unreachable,
// held, transport_failed and body_failed, told apart by how far the transfer had come.
TEST(FetchWithRetry, TheKindOfAFailedTransfer) {
  using K = HttpReply::Kind;
  struct Case {
    // The transfer library's own result code; 0 stands for a transfer that completed.
    int code;
    // The status of the feed's answer, that of a proxy's answer to CONNECT, and the detail of a
    // SOCKS failure, with 0 where there was none. A connect_status of 200 means the tunnel stood,
    // so what failed after it is judged as the feed's doing.
    long status, connect_status, proxy_code;
    // With a proxy, connected is about the connection to the proxy: it is true in the rows where
    // the tunnel was refused. The sent flag separates a failure while setting up from silence or a
    // close after the request.
    bool connected, sent;
    K kind;
  };
  const Case cases[] = {
      {7, 0, 0, 0, false, false, K::unreachable},         // connection refused
      {6, 0, 0, 0, false, false, K::unreachable},         // name not resolved
      {28, 0, 0, 0, false, false, K::unreachable},        // connect timed out
      {28, 0, 0, 0, true, true, K::held},                 // no answer within the stall limit
      {52, 0, 0, 0, true, true, K::closed},               // closed with nothing
      {56, 0, 0, 0, true, true, K::closed},               // reset after the request
      {35, 0, 0, 0, true, false, K::handshake_failed},    // TLS failed on a connection that stood
      {60, 0, 0, 0, true, false, K::handshake_failed},    // a certificate the client does not trust
      {35, 0, 200, 0, true, false, K::handshake_failed},  // TLS failed inside a tunnel that stood
      {56, 0, 0, 0, true, true, K::closed},               // a reset once the handshake was done
      {97, 0, 0, 27, true, false, K::unreachable},        // socks5:// or socks4://: the name not found here
      {28, 0, 0, 0, true, false, K::transport_failed},    // TLS hung on a connection that stood
      {18, 200, 0, 0, true, true, K::body_failed},        // a body cut short
      {28, 200, 0, 0, true, true, K::body_failed},        // the whole-transfer bound
      {0, 302, 0, 0, true, true, K::answered},
      {56, 0, 407, 0, true, false, K::proxy_refused},    // the proxy wants credentials
      {7, 0, 502, 0, true, false, K::proxy_refused},     // the proxy cannot reach the feed
      {56, 0, 200, 0, true, true, K::closed},            // closed inside a tunnel that stood
      {28, 0, 200, 0, true, true, K::held},              // held inside a tunnel that stood
      {97, 0, 0, 20, true, false, K::proxy_refused},     // a SOCKS failure reply (general failure)
      {97, 0, 0, 19, true, false, K::proxy_refused},     // a SOCKS failure reply (connection refused)
      {97, 0, 0, 12, true, false, K::proxy_refused},     // no acceptable authentication method
      {97, 0, 0, 33, true, false, K::proxy_refused},     // the username and password refused
      {97, 0, 0, 3, true, false, K::transport_failed},   // the SOCKS connection closed mid-handshake
      {97, 0, 0, 16, true, false, K::transport_failed},  // a SOCKS handshake answer that broke off
  };
  for (const auto& c : cases)
    EXPECT_EQ(failed_transfer_kind(c.code, c.status, c.connect_status, c.proxy_code, c.connected, c.sent),
              c.kind)
        << c.code << " " << c.status << " " << c.connect_status << " " << c.proxy_code << " " << c.connected
        << c.sent;
}

TEST(FetchWithRetry, ARetryAfterDateIsMeasuredOnTheAnswersClock) {
  // The feed's clock reads 07:28:00; the client's stands ten minutes off either way, or right.
  const std::string feed_date = "Wed, 21 Oct 2026 07:28:00 GMT";
  struct Case {
    std::string value;
    int64_t client_now;
    std::string date;
    // Nothing and zero differ: no value means the header could not be read and the caller falls
    // back on its backoff, while 0 means the time has passed and the next ask can go at once.
    std::optional<long> seconds;
  };
  // In the first rows 07:28:45 less the feed's 07:28:00 gives 45 s whatever the client believes.
  // With the unreadable Date the client's clock counts, 15 s behind at 07:27:45, which makes 60 s.
  const Case cases[] = {
      {"Wed, 21 Oct 2026 07:28:45 GMT", feed_now + 600, feed_date, 45},
      {"Wed, 21 Oct 2026 07:28:45 GMT", feed_now - 600, feed_date, 45},
      {"Wednesday, 21-Oct-26 07:28:45 GMT", feed_now + 600, feed_date, 45},
      {"Wed, 21 Oct 2026 07:28:45 GMT", feed_now + 600, "Wed Oct 21 07:28:00 2026", 45},
      {"Wed, 21 Oct 2026 07:27:00 GMT", feed_now - 600, feed_date, 0},  // already past on the feed's clock
      // Without a Date that reads, the client's clock.
      {"Wed, 21 Oct 2026 07:28:45 GMT", feed_now, "", 45},
      {"Wed, 21 Oct 2026 07:28:45 GMT", feed_now - 15, "yesterday", 60},
      // Delay seconds need no clock.
      {"120", feed_now + 600, feed_date, 120},
      {"soon", feed_now, feed_date, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto wait = retry_after_value(c.value, c.client_now, c.date);
    // The count is converted to long so that both sides are the same optional type, and a missing
    // value compares as missing rather than as 0.
    EXPECT_EQ(wait ? std::optional<long>(wait->count()) : std::nullopt, c.seconds)
        << c.value << " / " << c.date << " at " << c.client_now - feed_now;
  }
}

// Puts the wait together from random parts and expects it back to the second, so that no pairing
// of date forms and no skew drawn changes the result.
TEST(FetchWithRetry, ARetryAfterDateInEachFormWaitsItsSpanOnTheFeedsClockWhateverTheClientsSkew) {
  // The three forms HTTP allows a date in.
  const auto date_text = [](int64_t unix_seconds, int form) {
    const time_t t = static_cast<time_t>(unix_seconds);
    tm parts{};
    // Breaks the time down in UTC into a local struct. The local zone would shift the text away
    // from the GMT it claims.
    gmtime_r(&t, &parts);
    // Three layouts, so form has to be 0, 1 or 2. The second writes the year with two digits, and
    // the third pads a one-digit day with a blank.
    const char* const layouts[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                   "%a %b %e %H:%M:%S %Y"};
    char text[64];
    std::strftime(text, sizeof text, layouts[form], &parts);
    return std::string(text);
  };
  // A fixed seed gives the same 300 draws on each run, so a failure can be repeated.
  std::mt19937 draw(11);
  for (int i = 0; i < 300; ++i) {
    // The times fall between 2004 and 2033, so the two-digit years all belong to this century.
    const int64_t feed_clock = 1100000000 + static_cast<int64_t>(draw() % 900000000);
    // From 0 to 600 s, both included. That is no more than the longest pause, so a cut to that
    // limit could not alter the expected value.
    const int64_t wait = draw() % 601;
    // Up to two hours either way. The draw is made signed before the subtraction, because an
    // unsigned value would wrap around instead of going below zero.
    const int64_t skew = static_cast<int64_t>(draw() % 14401) - 7200;
    // The two headers get their forms independently, so they may be written differently within one
    // answer.
    const int form = static_cast<int>(draw() % 3), date_form = static_cast<int>(draw() % 3);
    const auto got = retry_after_value(date_text(feed_clock + wait, form), feed_clock + skew,
                                       date_text(feed_clock, date_form));
    ASSERT_TRUE(got) << date_text(feed_clock + wait, form);
    EXPECT_EQ(got->count(), wait) << date_text(feed_clock + wait, form) << " / "
                                  << date_text(feed_clock, date_form) << " skew " << skew;
  }
}

TEST(FetchWithRetry, BrokenBodiesAreAskedOnceMoreThenFailWithTheirOwnText) {
  // One action leaves the body standing until the stall limit, the other cuts the connection. Both
  // come after a status of 200, so they are failures of the body and not answers held or closed.
  for (auto action : {Reply::Action::stall_body, Reply::Action::cut_body}) {
    FeedServer feed;
    Harness h(feed.base_url(), milliseconds(500));
    feed.script("/A/f", {Reply{200, std::string(200, 'z'), action, 0, {}}});
    auto out = h.fetch(feed.base_url() + "/A/f");
    EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
    EXPECT_FALSE(out.error.empty());
    // The text must stand as it is, without a "network: " prefix, in keeping with network_error
    // being false.
    EXPECT_NE(out.error.rfind("network: ", 0), 0u) << out.error;
    EXPECT_FALSE(out.network_error);
    EXPECT_EQ(h.pauses, (std::vector<long>{400}));
    EXPECT_EQ(feed.count("/A/f"), 2u);
  }
}

TEST(FetchWithRetry, TheWholeTransferIsBounded) {
  FeedServer feed;
  FeedSettings settings;
  settings.base_url = feed.base_url();
  settings.timeout = milliseconds(1000);
  // Harness does not set this limit, so the client is built by hand. The 1.5 s lie above the stall
  // limit of 1 s and below the 2.8 s the answer takes, which leaves this as the only bound that
  // can end it.
  settings.transfer_limit = milliseconds(1500);
  auto built = build_feed_client(settings);
  ASSERT_TRUE(built) << built.error;
  FeedSession session(*built.value);
  // Parts 700 ms apart never stall for the limit of a second, and take 2.8 s in all.
  feed.script("/A/drip", {Reply{200, "abcdefgh", Reply::Action::dribble, 700, {}}});
  Throttle throttle;
  std::vector<long> pauses;
  auto out = fetch_with_retry(
      session, feed.base_url() + "/A/drip", [&](milliseconds d) { pauses.push_back(d.count()); }, throttle);
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  // The message gives the elapsed milliseconds, which vary a little from run to run, so just the
  // leading digits of a value such as 1503 are compared.
  EXPECT_NE(out.error.find("timed out after 15"), std::string::npos) << out.error;
  // Running into this bound is a failed body like the others, so it is asked for once more before
  // it fails.
  EXPECT_EQ(feed.count("/A/drip"), 2u);
}

TEST(FetchWithRetry, ABodyAboveTheCapIsAFailedBodyRead) {
  FeedServer feed;
  Harness h(feed.base_url(), milliseconds(20000));
  // One byte above the cap. Unlike a broken body it is not asked for again, as the single request
  // and the empty list of pauses show.
  feed.script("/A/f", {Reply{200, std::string(max_body_size + 1, 'z'), Reply::Action::respond, 0, {}}});
  auto out = h.fetch(feed.base_url() + "/A/f");
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  // The number is max_body_size written out, so a change of that constant has to be made here too.
  EXPECT_EQ(out.error, "body larger than 9000013 bytes");
  EXPECT_FALSE(out.network_error);
  EXPECT_TRUE(h.pauses.empty());
  EXPECT_EQ(feed.count("/A/f"), 1u);
  // Exactly the cap is accepted: the limit is on what exceeds it.
  feed.script("/A/g", {Reply{200, std::string(max_body_size, 'z'), Reply::Action::respond, 0, {}}});
  auto whole = h.fetch(feed.base_url() + "/A/g");
  EXPECT_EQ(whole.kind, FetchOutcome::Kind::body) << whole.error;
  EXPECT_EQ(whole.body.size(), max_body_size);
}

// Ties two constants together: a rise of max_hour_ticks_size without room in max_body_size would
// make a full hour that compresses badly impossible to fetch.
TEST(FetchWithRetry, TheCapHoldsTheFullestHourEvenWhenItDoesNotCompress) {
  // As many ticks as an hour file may unpack to, every field drawn at random.
  std::mt19937 draw(7);
  // A tick is five fields of four bytes, 20 in all. The limit has to be a multiple of 20, or the
  // comparison of sizes at the end would not hold.
  std::vector<FeedTick> ticks(max_hour_ticks_size / 20);
  // The float fields are random bit patterns and not random numbers, so they have no regular
  // exponents for the packer to exploit. Some may be NaN, which does no harm as they are only
  // copied as bytes.
  for (FeedTick& t : ticks)
    t = {static_cast<uint32_t>(draw()), static_cast<int32_t>(draw()), static_cast<int32_t>(draw()),
         std::bit_cast<float>(static_cast<uint32_t>(draw())),
         std::bit_cast<float>(static_cast<uint32_t>(draw()))};
  const std::vector<unsigned char> packed = lzma_pack(tick_bytes(ticks));
  // Data without patterns can come out of LZMA slightly larger than it went in, so the cap needs
  // room beyond the unpacked size.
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

// The address is turned down while the client is being built, before there is anything to send a
// request with. The loopback servers in the other tests depend on the exception the message names.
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
  // With a stall limit of ten minutes, the timeout cannot be what ends the held transfer; the stop
  // has to do it.
  Harness h(feed.base_url(), std::chrono::minutes(10));
  std::atomic<bool> stop{false};
  // A session of its own on the same client, since the harness's session has no stop condition. It
  // reads stop by reference, so stop is declared first and outlives it.
  FeedSession session(h.client, 1, [&] { return stop.load(); });
  // Waits until the feed has received the request, so that the stop falls during the transfer and
  // not before it begins.
  std::thread stopper([&] {
    while (feed.requests().empty()) std::this_thread::sleep_for(milliseconds(5));
    stop.store(true);
  });
  std::vector<long> pauses;
  Throttle throttle;
  FetchOutcome out = fetch_with_retry(
      session, feed.base_url() + "/slow", [&](milliseconds d) { pauses.push_back(d.count()); }, throttle);
  // Joined before any check, as a std::thread that is still joinable when destroyed ends the
  // program.
  stopper.join();
  EXPECT_EQ(out.kind, FetchOutcome::Kind::error);
  EXPECT_EQ(out.error, "cancelled");
  // A cancelled transfer is not taken for a blip: it brings no pause and no second ask.
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(feed.requests().size(), 1u);
  // Once stopped, nothing more is asked.
  EXPECT_EQ(fetch_with_retry(
                session, feed.base_url() + "/slow", [](milliseconds) {}, throttle)
                .error,
            "cancelled");
  EXPECT_EQ(feed.requests().size(), 1u);
}
