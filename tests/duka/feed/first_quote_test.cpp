#include "duka/feed/first_quote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "duka/feed/history_start.h"
#include "tests/duka/bi5_fixtures.h"
#include "tests/duka/feed_server.h"
#include "tests/duka/utc_time.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;

namespace {

// Pauses take no time: each moves the throttle's clock on by its length instead.
FeedSettings settings_for(const std::string& base, int64_t now) {
  FeedSettings s;
  s.base_url = base;
  // Real time, unlike the pauses: a request left hanging costs the test run a full second before
  // it is given up.
  s.timeout = std::chrono::milliseconds(1000);
  // Both lambdas below hold the same counter, so it outlives this function and copies of the
  // settings go on sharing one clock. It is atomic so that a pause and a clock reading may come
  // from different threads.
  auto paused = std::make_shared<std::atomic<int64_t>>(0);
  s.pause = [paused](std::chrono::milliseconds d) { *paused += d.count(); };
  // Starts at the epoch of steady_clock and advances by pauses alone. Time spent inside a request
  // does not count, which keeps the number of retries within a span the same on a slow machine.
  s.steady_now = [paused] {
    return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(paused->load());
  };
  // Fixes the current year, and with it the last year that is probed.
  s.now_unix = [now] { return now; };
  return s;
}

// The probe of a year for an instrument of the market's week: 12:00 UTC of the first weekday from 1
// November on.
std::string probe(int year) {
  // For 2003 the first of November is a Saturday, so the loop moves two days on to Monday the 3rd
  // and the path ends in 2003/10/03/12h_ticks.bi5.
  std::chrono::sys_days day = std::chrono::year(year) / std::chrono::November / 1;
  while (std::chrono::weekday(day) == std::chrono::Saturday ||
         std::chrono::weekday(day) == std::chrono::Sunday)
    day += std::chrono::days(1);
  const std::chrono::year_month_day date(day);
  char text[64];
  // Months count from zero in the feed's paths, so November is the literal 10, while days count
  // from one.
  std::snprintf(text, sizeof text, "/EURUSD/%04d/10/%02u/12h_ticks.bi5", year, unsigned(date.day()));
  return text;
}

// Relative to the base URL, in the form in which the server logs requests, so these can be
// compared with the log directly.
const std::string metadata = "/EURUSD/metadata/HistoryStart.bi5";
const std::string all_metadata = "/metadata/HistoryStart.bi5";

// A probe hour that holds a tick.
Reply probe_ticks() { return body_reply(lzma_pack(tick_bytes({{0, 108002, 108000, 1.0f, 1.0f}}))); }

// Writes the highest byte first. The shift works on the unsigned value so that a negative number
// keeps its two's complement bits: -1 becomes eight bytes of 0xFF.
void put_i64(std::vector<unsigned char>& out, int64_t value) {
  for (int i = 7; i >= 0; --i)
    out.push_back(static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i)));
}

// An instrument's history start file: (period in ms, start in ms) records from byte 0.
std::vector<unsigned char> history_start(const std::vector<std::pair<int64_t, int64_t>>& records) {
  std::vector<unsigned char> out;
  for (const auto& [period, ms] : records) {
    put_i64(out, period);
    put_i64(out, ms);
  }
  return out;
}

// The all-instruments file: per instrument a zero byte, the name's length, the name, a count and
// the records.
std::vector<unsigned char> all_history_starts(
    const std::vector<std::pair<std::string, std::vector<std::pair<int64_t, int64_t>>>>& blocks) {
  std::vector<unsigned char> out;
  for (const auto& [name, records] : blocks) {
    out.push_back(0);
    // The length has a single byte, so a name may have at most 255 characters.
    out.push_back(static_cast<unsigned char>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // The count is of records, not bytes. A reader looking for a later instrument has to multiply
    // it by 16 to step over the block.
    put_i64(out, static_cast<int64_t>(records.size()));
    const auto body = history_start(records);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// As the start in a record, it says that the feed has no data for that period.
constexpr int64_t none = INT64_MAX;

}  // namespace

// Years without a script answer 404 and count as empty too, so the walk passes 2003, 2005 and 2007
// as well as the two scripted empties. The answer is 1 January of the year found, not the November
// hour that was probed.
TEST(FirstQuote, FirstYearWhoseProbeHoldsTicks) {
  FeedServer feed;
  // Only a body that reads as the feed's ticks is a start: not an empty one or a stream of no ticks,
  // which say the year has none.
  feed.script(probe(2004), {body_reply({})});
  feed.script(probe(2006), {body_reply(lzma_pack({}))});
  feed.script(probe(2008), {probe_ticks()});
  auto first =
      first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(*first.value, utc(2008, 1, 1));
  // Compares the whole log in order: both records come before the years, the years rise one at a
  // time, and nothing is asked after the first hit.
  EXPECT_EQ(feed.requests(), (std::vector<std::string>{metadata, all_metadata, probe(2003), probe(2004),
                                                       probe(2005), probe(2006), probe(2007), probe(2008)}));
}

// A failed probe leaves its year unknown. Going on to 2004 would report a start a year too late,
// so the search has to end with the error.
TEST(FirstQuote, AProbeThatFailsIsAskedAgainThenEndsTheAnswerWithItsText) {
  // EURUSD's ticks start in May 2003: its 2003 probe fails, and 2004 holds ticks.
  struct Case {
    const char* name;
    std::vector<Reply> replies;  // of the 2003 probe; the last repeats
    std::string error;           // exact, or a prefix when it ends with "..."
    std::size_t asked;
  };
  const std::string page = "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>";
  // A 500, a body that does not unpack and unpacked bytes of the wrong size get one more ask. A
  // gateway 502 is retried until 20 s have passed on the simulated clock, which takes five asks.
  // The 21 zero bytes unpack well and fail only afterwards, since a tick takes 20 bytes.
  const Case cases[] = {
      {"500", {status_reply(500)}, "HTTP 500", 2},
      {"a 502 page from the gateway, on every ask",
       {Reply{502, page, Reply::Action::respond, 0, {{"Content-Type", "text/html"}}}},
       "the feed refused the request: gateway error (502) on every request for 20 s",
       5},
      {"a body that is never LZMA", {body_reply(std::vector<unsigned char>{'P', 'K', 3, 4})}, "lzma: ...", 2},
      {"unpacked bytes that are not ticks",
       {body_reply(lzma_pack(std::vector<unsigned char>(21)))},
       "bi5 size 21 not multiple of 20",
       2},
  };
  for (const auto& c : cases) {
    FeedServer feed;
    feed.script(probe(2003), c.replies);
    feed.script(probe(2004), {probe_ticks()});
    auto failed =
        first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
    // The streamed text is evaluated only when the assertion fails, that is when a value exists,
    // so reading failed.value here is valid. The inner check covers an answer of no data, printed
    // as -1.
    ASSERT_FALSE(failed) << c.name << ": answered " << (*failed.value ? **failed.value : -1);
    // Drops the three dots and looks for the rest at position 0 only, which makes rfind a test for
    // a prefix.
    if (c.error.ends_with("..."))
      EXPECT_EQ(failed.error.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u)
          << c.name << ": " << failed.error;
    else
      EXPECT_EQ(failed.error, c.error) << c.name;
    EXPECT_EQ(feed.count(probe(2003)), c.asked) << c.name;
    EXPECT_EQ(feed.count(probe(2004)), 0u) << c.name << ": a later year is not taken for the first";
  }
  // Answered on the second ask, the probe speaks for its year.
  FeedServer feed;
  // 2004 is left without a script here, so a start of 2003 can come only from the second ask.
  feed.script(probe(2003), {status_reply(500), probe_ticks()});
  auto first =
      first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(*first.value, utc(2003, 1, 1));
}

TEST(FirstQuote, AFeedThatAnswers500ToEverythingFailsWithItInsteadOfNoData) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return status_reply(500); });
  auto failed =
      first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
  ASSERT_FALSE(failed) << "answered " << (*failed.value ? **failed.value : -1);
  EXPECT_EQ(failed.error, "HTTP 500");
  // A 500 on a record just moves the search to the next source after one ask. The year probe is
  // the last source, so its 500 is asked again and then becomes the error.
  EXPECT_EQ(feed.requests(), (std::vector<std::string>{metadata, all_metadata, probe(2003), probe(2003)}));
}

TEST(FirstQuote, AProbeThatDoesNotUnpackIsAskedAgainAndThenRead) {
  // The probe of 2008 comes cut inside its LZMA block the first time, served whole.
  FeedServer feed;
  const Reply whole = probe_ticks();
  // Six bytes are missing from the end, so the transfer itself succeeds with status 200 and the
  // damage shows only on unpacking. That has to lead to a new request rather than to an empty
  // year.
  feed.script(probe(2008),
              {body_reply(std::vector<unsigned char>(whole.body.begin(), whole.body.end() - 6)), whole});
  auto first =
      first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(*first.value, utc(2008, 1, 1));
  EXPECT_EQ(feed.count(probe(2008)), 2u);
}

TEST(FirstQuote, AHeldAnswerIsAskedAgain) {
  FeedServer feed;
  // The first ask gets no answer and runs into the one second timeout, the second gets the record.
  // Records hold milliseconds and first_quote answers in seconds, hence the factor of 1000.
  feed.script(metadata, {Reply{200, {}, Reply::Action::hang, 0, {}},
                         body_reply(history_start({{-1, utc(2011, 11, 27) * 1000}}))});
  auto first =
      first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(*first.value, utc(2011, 11, 27));
  EXPECT_EQ(feed.count(metadata), 2u);
  // The instrument's own file gave a start, so the shared file is not needed. A timeout is retried
  // on the same file, unlike a 500, which moves on.
  EXPECT_EQ(feed.count(all_metadata), 0u);
}

TEST(FirstQuote, AFeedThatHoldsEveryRequestRefuses) {
  FeedServer feed;
  // A hang on every path, so a search that moved on to the shared file or a year would show it in
  // the log.
  feed.fallback([](const std::string&) { return Reply{200, {}, Reply::Action::hang, 0, {}}; });
  FeedSettings settings = settings_for(feed.base_url(), utc(2024, 6, 1));
  // The throttle's clock also runs with real time, sixty times as fast: each held answer of a
  // second spans a minute, as with the real stall limit.
  const auto start = std::chrono::steady_clock::now();
  // Keeps the original clock, which counts the pauses, so that the new one adds real time to it
  // instead of replacing it. The plain clock would stand still during a held request, and the time
  // spent waiting for answers would never add up.
  const auto skipped = settings.steady_now;
  settings.steady_now = [skipped, start] {
    return skipped() + (std::chrono::steady_clock::now() - start) * 60;
  };
  auto failed = first_quote("EURUSD", "ticks", TradingWeek::market, settings);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error, "the feed refused the request: it held the connection without answering");
  EXPECT_EQ(feed.requests(), std::vector<std::string>(4, metadata)) << "no other record and no year probed";
}

// The refusal comes from the proxy and not from the feed, so even a 502, which is retried when the
// feed sends it, ends the search here after one request.
TEST(FirstQuote, AProxyThatRefusesTheTunnelFailsItAfterOneAttempt) {
  for (int status : {407, 502}) {
    RawListener proxy([status](const std::string&) { return proxy_refusal(status); });
    // Stays in scope for the call, as the client takes its proxy from the environment. The host
    // name ends in .invalid, which is reserved and does not resolve, so an answer can come only
    // through the proxy.
    HttpsProxyEnv env(proxy.address());
    auto failed = first_quote("EURUSD", "ticks", TradingWeek::market,
                              settings_for("https://datafeed.invalid/datafeed", utc(2024, 6, 1)));
    EXPECT_FALSE(failed) << status;
    EXPECT_EQ(failed.error, "the feed cannot be reached: the proxy " + proxy.address() +
                                " refused the tunnel (HTTP " + std::to_string(status) + ")");
    EXPECT_EQ(proxy.requests().size(), 1u) << status;
  }
}

TEST(FirstQuote, ASocksProxyThatTurnsTheConnectionAwayFailsItAfterOneAttempt) {
  using Shape = Socks5Refusal::Shape;
  // Each shape stops the SOCKS exchange at a different step, and the message has to say which: the
  // connection to the target, the choice of a login method, or the login itself.
  for (const auto& [shape, answer] :
       {std::pair{Shape::connect_failed, "connection refused"},
        std::pair{Shape::no_acceptable_method, "no authentication method was acceptable"},
        std::pair{Shape::credentials_refused, "the username and password were refused"}}) {
    Socks5Refusal proxy(shape);
    // The login goes into the environment, while the expected message is built from the bare
    // address. A message that repeated the user name or password would fail the comparison.
    HttpsProxyEnv env(with_credentials(proxy.address(), "trader:s3cret"));
    auto failed = first_quote("EURUSD", "ticks", TradingWeek::market,
                              settings_for("https://datafeed.invalid/datafeed", utc(2024, 6, 1)));
    EXPECT_FALSE(failed) << answer;
    EXPECT_EQ(failed.error, "the feed cannot be reached: the proxy " + proxy.address() +
                                " refused the connection (SOCKS: " + answer + ")");
    EXPECT_EQ(proxy.connections(), 1u) << answer;
  }
}

TEST(FirstQuote, NoneAfterOneAnsweredProbePerYear) {
  FeedServer feed;
  // A 404 after a failure is a full answer: the year is empty and the walk goes on. Only the last
  // reply decides, so neither 2010 nor 2011 turns into an error.
  feed.script(probe(2010), {status_reply(500), status_reply(404)});
  feed.script(probe(2011), {status_reply(429), status_reply(503), status_reply(404)});
  // This local hides the constant of the same name. It is true because the feed answered, and the
  // value inside is empty because no year held ticks.
  auto none = first_quote("EURUSD", "ticks", TradingWeek::market,
                          settings_for(feed.base_url(), utc(2012, 12, 31, 23)));
  ASSERT_TRUE(none) << none.error;
  EXPECT_FALSE(*none.value);
  // Both records, 2003..2012, with two asks for 2010 and three tries for 2011.
  EXPECT_EQ(feed.requests().size(), 2u + 8 + 2 + 3);
  // The clock stands at 31 December 2012, after that year's November hour, so 2012 is asked and
  // 2013 is not.
  EXPECT_EQ(feed.count(probe(2012)), 1u);
  EXPECT_EQ(feed.count(probe(2013)), 0u);
}

TEST(FirstQuote, AFeedThatKeepsRefusingFailsTheProbe) {
  for (int status : {429, 503}) {
    FeedServer feed;
    // The last scripted reply repeats, so 2005 is refused for the whole span. 2003 and 2004 answer
    // 404 and are passed first.
    feed.script(probe(2005), {status_reply(status)});
    feed.script(probe(2006), {probe_ticks()});
    auto refused =
        first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
    EXPECT_FALSE(refused) << status;
    EXPECT_EQ(refused.error, "the feed refused the request: rate limited (" + std::to_string(status) +
                                 ") on every request for 20 s");
    EXPECT_EQ(feed.count(probe(2006)), 0u) << "a later year is not taken for the first";
  }
}

// The years run from 2003 to the current one, which is an empty range for 2001. Both records are
// still asked, and the result is an answer without a date rather than an error.
TEST(FirstQuote, ACurrentYearBefore2003AnswersNull) {
  FeedServer feed;
  auto nothing =
      first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2001, 5, 1)));
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing.value);
  EXPECT_EQ(feed.requests(), (std::vector<std::string>{metadata, all_metadata}));
}

TEST(FirstQuote, TheYearProbeAsksAnHourInTheInstrumentsWeekAndSession) {
  // Without the feed's records, each instrument as the real feed serves it: empty outside its week,
  // and for a stock outside its session.
  FeedServer feed;
  // Answering 404 to both records leaves the year probes as the only source. They go to a model of
  // the feed that has data only where the instrument trades.
  feed.fallback([](const std::string& path) {
    return path.find("metadata") != std::string::npos ? status_reply(404)
                                                      : real_feed_reply(path, utc(2024, 6, 1));
  });
  // The expected year is the first whose probe hour is not before the instrument's start. XAUUSD
  // starts on 4 November 2007, three days after the probe of that year, so 2007 is empty and 2008
  // is the answer.
  struct Case {
    const char* name;
    TradingWeek week;
    int64_t first;
  };
  const Case cases[] = {
      // From 4 May 2003; 1 November 2003 is a Saturday: Monday 3 November is asked.
      {"EURUSD", TradingWeek::market, utc(2003, 1, 1)},
      // From 4 November 2007; 1 November 2008 is a Saturday, 2009 a Sunday.
      {"XAUUSD", TradingWeek::market, utc(2008, 1, 1)},
      {"USA500IDXUSD", TradingWeek::market, utc(2012, 1, 1)},
      // From 28 November 2016; 1 November 2017 at 12:00 UTC is before New York's open.
      {"AAPLUSUSD", TradingWeek::us_stock, utc(2017, 1, 1)},
      {"BTCUSD", TradingWeek::every_day, utc(2017, 1, 1)},
  };
  for (const auto& c : cases) {
    auto first = first_quote(c.name, "ticks", c.week, settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_TRUE(first) << c.name << ": " << first.error;
    // Checked apart from the error, because an answer of no data is also a success and must not be
    // dereferenced below.
    ASSERT_TRUE(*first.value) << c.name;
    EXPECT_EQ(**first.value, c.first) << c.name;
  }
}

// Checks the choice of hour alone, without a server. Months count from zero, so 10 is November.
TEST(FirstQuote, TheProbeHourOfEachWeek) {
  struct Case {
    int64_t year;
    TradingWeek week;
    HourSlot slot;
  };
  // The stock hour is the first full one after the open at 09:30 in New York. An open at 13:30 UTC
  // gives 14 and one at 14:30 UTC gives 15; 12 or 13 would fall before the open and make a year
  // with data look empty.
  const Case cases[] = {
      {2003, TradingWeek::market, {2003, 10, 3, 12}},     // Saturday: Monday
      {2009, TradingWeek::market, {2009, 10, 2, 12}},     // Sunday: Monday
      {2024, TradingWeek::market, {2024, 10, 1, 12}},     // a Friday
      {2003, TradingWeek::every_day, {2003, 10, 1, 12}},  // crypto: the Saturday itself
      {2017, TradingWeek::us_stock, {2017, 10, 1, 14}},   // New York on summer time: 09:30 is 13:30 UTC
      {2024, TradingWeek::us_stock, {2024, 10, 1, 14}},   // still summer time on 1 November 2024
      {2022, TradingWeek::us_stock, {2022, 10, 1, 14}},
      {2014, TradingWeek::us_stock, {2014, 10, 3, 15}},  // Saturday; from 2 November winter time: 14:30 UTC
  };
  for (const auto& c : cases) {
    const HourSlot s = probe_hour(c.year, c.week);
    // Compared as lists of numbers, so a failure prints all four parts of both slots.
    EXPECT_EQ((std::vector<int32_t>{s.year, s.month, s.day, s.hour}),
              (std::vector<int32_t>{c.slot.year, c.slot.month, c.slot.day, c.slot.hour}))
        << c.year << " " << static_cast<int>(c.week);
  }
}

TEST(FirstQuote, AFeedThatTakesNoConnectionFailsAtOnce) {
  const auto base = closed_port_url();
  auto failed = first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(base, utc(2024, 2, 1)));
  EXPECT_FALSE(failed);
  // Only the start of the message is fixed here; the reason after it comes from the connection
  // attempt.
  EXPECT_EQ(failed.error.rfind("the feed cannot be reached: ", 0), 0u) << failed.error;
}

// A feed that cannot be reached must end the search at the first record. Counting such failures as
// empty years would report no data.
TEST(FirstQuote, AFailureThatPersistsFailsItWithTheJobsLine) {
  struct Case {
    const char* name;
    std::optional<TlsRefusal::Shape> tls;  // else no connection at all
    std::string error;                     // exact, or a prefix when it ends with "..."
  };
  const Case cases[] = {
      {"a certificate the client does not trust", TlsRefusal::Shape::untrusted_certificate,
       "the feed cannot be reached: SSL certificate problem: self-signed certificate"},
      {"every handshake reset", TlsRefusal::Shape::reset_at_handshake,
       "the feed cannot be reached: Recv failure: Connection reset by peer"},
      {"no connection through the span", std::nullopt, "the feed cannot be reached: Failed to connect..."},
  };
  for (const auto& c : cases) {
    // Lives to the end of the loop body because its connections are counted after the call. It
    // stays empty for the case without a server, which uses a closed port instead.
    std::optional<TlsRefusal> feed;
    if (c.tls) feed.emplace(*c.tls);
    FeedSettings settings = settings_for(feed ? feed->base_url() : closed_port_url(), utc(2024, 2, 1));
    auto failed = first_quote("EURUSD", "ticks", TradingWeek::market, settings);
    ASSERT_FALSE(failed) << c.name;
    if (c.error.ends_with("..."))
      EXPECT_EQ(failed.error.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u)
          << c.name << ": " << failed.error;
    else
      EXPECT_EQ(failed.error, c.error) << c.name;
    if (feed) {
      // Three attempts on one record; a search that went on to the shared file or the years would
      // connect more often.
      EXPECT_EQ(feed->connections(), 3u) << c.name << ": the first record only";
    }
  }
  // Behind socks5://, a name not found here is the same line as without a proxy.
  Socks5Refusal proxy(Socks5Refusal::Shape::connect_failed);
  // Swaps the scheme socks5h for socks5. With socks5h the proxy looks up the host name, with
  // socks5 the client does, so the lookup fails on this side and the message has to say where it
  // was done.
  const std::string address = "socks5://" + proxy.address().substr(std::string("socks5h://").size());
  HttpsProxyEnv env(address);
  auto failed = first_quote("EURUSD", "ticks", TradingWeek::market,
                            settings_for("https://" + unresolvable_host() + "/datafeed", utc(2024, 2, 1)));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error, "the feed cannot be reached: Could not resolve host: " + unresolvable_host() +
                              " (looked up on this computer, not by the proxy " + address + ")");
}

// Here the refusal meets the first record, not a probe, and still ends the search: asking the
// other sources would make the wait longer against a feed that is turning requests away.
TEST(FirstQuote, AFeedThatThrottlesEveryRequestEndsNamingItWithinTheTimeAPersonWaits) {
  struct Case {
    int status;
    std::string what;
    std::string retry_after;  // none when empty
    std::size_t asked;
  };
  // Without the header the waits fit five asks into the span. A Retry-After of 600 asks for ten
  // minutes, far over the 60 s allowed below, so it can only lengthen the waits up to a limit, and
  // three asks are made.
  const Case cases[] = {{429, "rate limited (429)", "", 5},
                        {503, "rate limited (503)", "", 5},
                        {502, "gateway error (502)", "", 5},
                        {429, "rate limited (429)", "600", 3}};
  for (const auto& c : cases) {
    FeedServer feed;
    feed.fallback([c](const std::string&) {
      Reply r = status_reply(c.status);
      if (!c.retry_after.empty()) r.headers = {{"Retry-After", c.retry_after}};
      return r;
    });
    FeedSettings settings = settings_for(feed.base_url(), utc(2024, 6, 1));
    int64_t waited_ms = 0;
    // Copies the old pause into the lambda before the member is replaced. The copy still moves the
    // clock on; calling settings.pause from inside would call this lambda again without end.
    settings.pause = [&, pause = settings.pause](std::chrono::milliseconds d) {
      waited_ms += d.count();
      pause(d);
    };
    auto failed = first_quote("EURUSD", "ticks", TradingWeek::market, settings);
    ASSERT_FALSE(failed) << c.status;
    EXPECT_EQ(failed.error, "the feed refused the request: " + c.what + " on every request for 20 s");
    // Adds up simulated waiting, so the limit of one minute is checked without spending it.
    EXPECT_LE(waited_ms, 60000) << c.status << " " << c.retry_after;
    EXPECT_EQ(feed.requests(), std::vector<std::string>(c.asked, metadata))
        << c.status << " " << c.retry_after;
  }
}

// A page, a redirect or a challenge in place of data says nothing about the instrument. It is not
// retried and not read as an empty record, so one request settles the result.
TEST(FirstQuote, AFeedThatAnswersWebPagesSaysItRefusedInsteadOfNoData) {
  for (const Reply& page : {web_page_reply(), redirect_reply(), cf_challenge_reply()}) {
    FeedServer feed;
    feed.fallback([page](const std::string&) { return page; });
    auto failed =
        first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 2, 1)));
    EXPECT_FALSE(failed) << page.status;
    EXPECT_EQ(failed.error.rfind("the feed refused the request: ", 0), 0u) << failed.error;
    EXPECT_EQ(feed.requests().size(), 1u) << "no other record and no year probed";
  }
}

TEST(FirstQuote, AFeedThatClosesEveryConnectionRefusesAtOnce) {
  // Both values stay below the one second timeout, so the listener's close ends the request and
  // not the client's own limit. Real time does not move the simulated clock, so the count of five
  // holds for both.
  for (int hold_ms : {0, 300}) {
    DroppingListener drop(hold_ms);
    auto failed =
        first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(drop.base_url(), utc(2024, 2, 1)));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error, "the feed refused the request: it closed the connections without answering")
        << hold_ms;
    EXPECT_EQ(drop.connections(), 5u) << "closed for the refusal span, then no year probed";
  }
}

// Each call has just one bad argument, so the message can have only one cause. A slash in the
// symbol would add a level to the request path.
TEST(FirstQuote, RefusesABadSymbolAndABadAddress) {
  EXPECT_EQ(first_quote("EUR/USD", "ticks", TradingWeek::market,
                        settings_for("https://feed.example/datafeed", utc(2024, 1, 1)))
                .error,
            "invalid symbol: contains \"/\"");
  EXPECT_EQ(first_quote("EURUSD", "ticks", TradingWeek::market,
                        settings_for("http://feed.example/datafeed", utc(2024, 1, 1)))
                .error,
            "feed address must be https (plain http only to a loopback host): http://feed.example/datafeed");
}

TEST(FirstQuote, AStopEndsTheProbeAtOnce) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return Reply{200, {}, Reply::Action::hang, 0, {}}; });
  FeedSettings settings = settings_for(feed.base_url(), utc(2024, 6, 1));
  // Far longer than a test may run, so the call can return in time only if the stop interrupts the
  // request while it waits.
  settings.timeout = std::chrono::minutes(10);
  std::atomic<bool> stop{false};
  // Waits until the first request has reached the server, so the stop falls during the held
  // request and not before the search begins.
  std::thread stopper([&] {
    while (feed.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.store(true);
  });
  auto stopped = first_quote("EURUSD", "ticks", TradingWeek::market, settings, [&] { return stop.load(); });
  // The thread uses the feed and the flag by reference, so it has to end before they are
  // destroyed.
  stopper.join();
  EXPECT_FALSE(stopped);
  EXPECT_EQ(stopped.error, "cancelled");
  EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata});
}

TEST(FirstQuote, AStopEndsARetryPauseBetweenRequests) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return status_reply(503); });
  FeedSettings settings = settings_for(feed.base_url(), utc(2024, 6, 1));
  std::atomic<bool> stop{false};
  std::vector<std::chrono::milliseconds> paused;
  // The stop comes while the first pause runs.
  settings.pause = [&](std::chrono::milliseconds d) {
    paused.push_back(d);
    stop.store(true);
  };
  auto stopped = first_quote("EURUSD", "ticks", TradingWeek::market, settings, [&] { return stop.load(); });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(stopped.error, "cancelled");
  EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata});
  ASSERT_EQ(paused.size(), 1u);
  // A stop is noticed between pauses, so a long wait has to be cut into slices of at most 50 ms.
  // One slice runs, the flag is seen after it, and neither a second slice nor a second request
  // follows.
  EXPECT_LE(paused[0], std::chrono::milliseconds(50));
}

// A record's period picks its kind: -1 or 0 for ticks, 60000 for one-minute candles. When the
// wanted kind has no start, the other one stands in.
TEST(FirstQuote, TheFeedsHistoryStartGivesEachKindsFirstQuote) {
  // DIESEL's ticks start on 26 December: the probe of 1 November would give the next year.
  const int64_t ticks = utc(2017, 12, 26, 9) * 1000 + 500, m1 = utc(2017, 12, 26, 9) * 1000;
  // LIGHT's candles start in 2011, its ticks only in 2013.
  const int64_t light_ticks = utc(2013, 1, 1) * 1000, light_m1 = utc(2011, 9, 23) * 1000;
  struct Case {
    const char* name;
    std::vector<unsigned char> body;
    const char* kind;
    int64_t expected;
  };
  const auto real =
      history_start({{-1, ticks}, {60000, m1}, {3600000, m1}, {86400000, utc(2017, 12, 26) * 1000}});
  // The last record has no start and a period that neither kind asks for, so it must not disturb
  // the other two.
  const auto light = history_start({{0, light_ticks}, {60000, light_m1}, {10000, none}});
  const Case cases[] = {
      {"ticks", real, "ticks", ticks / 1000},
      {"M1", real, "m1", m1 / 1000},
      {"ticks after candles", light, "ticks", light_ticks / 1000},
      {"candles before ticks", light, "m1", light_m1 / 1000},
      {"ticks as 0", history_start({{0, ticks}}), "ticks", ticks / 1000},
      {"no M1 record: the tick start", history_start({{-1, ticks}, {3600000, m1}}), "m1", ticks / 1000},
      {"no tick start: the M1 start", history_start({{-1, none}, {60000, m1}}), "ticks", m1 / 1000},
  };
  for (const auto& c : cases) {
    FeedServer feed;
    feed.script(metadata, {body_reply(c.body)});
    auto first =
        first_quote("EURUSD", c.kind, TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_TRUE(first) << c.name << ": " << first.error;
    EXPECT_EQ(*first.value, std::optional<int64_t>(c.expected)) << c.name;
    // One request is enough: a usable record spares both the shared file and the year probes.
    EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata}) << c.name;
  }
}

TEST(FirstQuote, WithoutItsOwnRecordTheAllInstrumentsFileGivesTheStart) {
  const int64_t ticks = utc(2017, 12, 26, 9) * 1000;
  FeedServer feed;  // the instrument's own file answers 404
  // The wanted block lies between two others. The one before it takes 1 + 1 + 7 + 8 + 32 = 49
  // bytes, so a wrong step over it misses EURUSD. The other starts are a few milliseconds, which
  // would come out as 0 seconds instead of a day in 2017.
  feed.script(all_metadata, {body_reply(all_history_starts({{"EUR/GBP", {{-1, 1}, {60000, 2}}},
                                                            {"EURUSD", {{-1, ticks}, {60000, ticks}}},
                                                            {"USDJPY", {{-1, 3}}}}))});
  auto first =
      first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(*first.value, std::optional<int64_t>(ticks / 1000));
  EXPECT_EQ(feed.requests(), (std::vector<std::string>{metadata, all_metadata}));
}

// A record that cannot be used is neither an error nor an answer. The expected 2005 comes only
// from the probe, so a start wrongly taken from one of these bodies would show as another date.
TEST(FirstQuote, AHistoryStartThatDoesNotReadFallsBackToTheProbe) {
  const auto good = history_start({{-1, utc(2011, 11, 27) * 1000}, {60000, utc(2011, 11, 27) * 1000}});
  // 29 bytes are left, one whole record and 13 bytes of the next. The first alone would give 2011,
  // but a file with a broken tail is rejected as a whole.
  std::vector<unsigned char> short_record(good.begin(), good.end() - 3);
  // The description the feed's file was once given: a name block before the records.
  const std::vector<unsigned char> header{0, 6, 'E', 'U', 'R', 'U', 'S', 'D', 0, 0, 0, 0, 0, 0, 0, 2};
  std::vector<unsigned char> with_header(header.size() + good.size());
  // The inner copy returns the position just after the header, where the outer one goes on
  // writing.
  std::copy(good.begin(), good.end(), std::copy(header.begin(), header.end(), with_header.begin()));
  // The later bodies have a valid length and fail by content: repeated characters, no start for
  // either kind, a period that is not known, and a negative start.
  const std::vector<std::vector<unsigned char>> bodies = {{},
                                                          {1, 2, 3},
                                                          short_record,
                                                          with_header,
                                                          lzma_pack(good),  // the file is served unpacked
                                                          std::vector<unsigned char>(32, '<'),
                                                          history_start({{-1, none}, {60000, none}}),
                                                          history_start({{7, utc(2011, 11, 27) * 1000}}),
                                                          history_start({{-1, -5}})};
  for (std::size_t n = 0; n < bodies.size(); ++n) {
    FeedServer feed;
    feed.script(metadata, {body_reply(bodies[n])});
    // The all-instruments file in its layout, with another instrument only.
    feed.script(all_metadata, {body_reply(all_history_starts({{"GBPUSD", {{-1, utc(2004, 1, 1) * 1000}}}}))});
    feed.script(probe(2005), {probe_ticks()});
    auto first =
        first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_TRUE(first) << n << ": " << first.error;
    EXPECT_EQ(*first.value, std::optional<int64_t>(utc(2005, 1, 1))) << n;
  }
}

// A 403 or a challenge is final, unlike a 429 or 503: it is not asked again, and no other source
// is tried.
TEST(FirstQuote, AFeedThatRefusesFailsAtOnceWithTheRefusal) {
  for (const Reply& refusal : {challenge_reply(), status_reply(403)}) {
    FeedServer feed;
    feed.fallback([refusal](const std::string&) { return refusal; });
    auto refused =
        first_quote("EURUSD", "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error.rfind("the feed refused the request: ", 0), 0u) << refused.error;
    EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata});
  }
}

TEST(FirstQuote, TheLoopbackFeedGivesEachInstrumentsStarts) {
  FeedServer feed;
  feed.behave_as_real_feed(RealFeed(utc(2024, 6, 1)));
  for (const auto& i : real_instruments()) {
    // The week matters only for choosing a probe hour, so one value serves stocks and crypto too
    // as long as the records give the start.
    auto first =
        first_quote(i.name, "ticks", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_TRUE(first) << i.name << ": " << first.error;
    EXPECT_EQ(*first.value, std::optional<int64_t>(i.start_unix)) << i.name;
    auto m1 = first_quote(i.name, "m1", TradingWeek::market, settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_TRUE(m1) << i.name << ": " << m1.error;
    EXPECT_EQ(*m1.value, std::optional<int64_t>(i.m1_start_unix)) << i.name;
    // The all-instruments file holds the same.
    const auto all = read_all_history_starts(all_history_starts_body(), i.name);
    ASSERT_TRUE(all) << i.name;
    EXPECT_EQ(all->m1_ms, std::optional<int64_t>(i.m1_start_unix * 1000)) << i.name;
  }
}
