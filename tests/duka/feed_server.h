#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/scoped_env.h"

namespace lrv::duka::testing {

// One scripted answer of the loopback feed.
struct Reply {
  enum class Action {
    respond,     // status and body, after `delay_ms`
    hang,        // no answer until the server stops (the client times out first)
    stall_body,  // status 200 and half the body, then nothing until the server stops
    cut_body,    // status 200 and half the body, then the connection is closed
    dribble,     // status 200 and the body in four parts, `delay_ms` before each: slow, never stalled
  };
  int status = 200;
  std::string body;
  Action action = Action::respond;
  int delay_ms = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

Reply status_reply(int status);
Reply body_reply(const std::vector<unsigned char>& body);

// One instrument as the real feed serves it.
struct FeedInstrument {
  std::string name;       // the name in the feed's addresses
  double point;           // a price's feed integer is price × point
  double price;           // the price every served tick and candle stands at
  int64_t start_unix;     // the first hour with ticks
  int64_t m1_start_unix;  // the first minute of candles (its day the first candle file)
  bool every_day;         // traded at weekends too (crypto)
  bool stock = false;     // ticks only in a US stock's regular session
};

// One instrument of each group at its real price scale: FX, JPY pair, metal, energy, index, crypto
// and US stock.
const std::vector<FeedInstrument>& real_instruments();

// How the loopback feed behaves as the real one does.
// A stretch of time, in ms from the feed's first request, in which it answers every request 503,
// with a Retry-After of the seconds left when `retry_after` is set.
struct BusySpell {
  int from_ms;
  int to_ms;
  bool retry_after = true;
  bool as_date = false;  // the Retry-After as an HTTP date on the feed's clock, not seconds
};

struct RealFeed {
  explicit RealFeed(int64_t now) : now_unix(now) {}
  int64_t now_unix;               // its clock: an hour is published an hour after it ends, a day of candles
                                  // a day after it ends; until then it answers 404
  std::size_t max_in_flight = 0;  // with more requests at once, 503 with Retry-After (0: no limit)
  int retry_after_seconds = 1;
  int delay_ms = 0;           // every answer waits this long before it starts
  bool challenge = false;     // every answer is a browser challenge: 202 with x-amzn-waf-action
  bool captcha = false;       // every answer is the firewall's captcha: 405 with x-amzn-waf-action
  bool cf_challenge = false;  // every answer is a Cloudflare bot challenge: 429 with cf-mitigated
  bool web_page = false;      // every file is answered by a web page with status 200
  bool redirect = false;      // every file is answered by a redirect to a challenge page
  // Every this many-th file with data is cut mid-body the first time it is asked for (0: none).
  int cut_every = 0;
  std::vector<BusySpell> busy;
  // Hours (or days of candles) with data that it answers empty the first time they are asked for,
  // as the real feed at times does, by their path.
  std::set<std::string> empty_once;
  // Trading days it has nothing for (a holiday): every hour and the day's candles answer empty.
  std::set<int64_t> holidays;  // Unix seconds of the day's 00:00 UTC
};

Reply challenge_reply();
Reply captcha_reply();
Reply cf_challenge_reply();
Reply web_page_reply();
Reply redirect_reply();

// An HTTP date (IMF-fixdate) of Unix seconds.
std::string http_date(int64_t unix_seconds);

// The all-instruments history start file, in the feed's layout.
std::vector<unsigned char> all_history_starts_body();

// The real feed's answer for a path below /datafeed: unknown instruments and hours before the
// instrument's start 404, hours outside the market's week (Friday to Sunday 17:00 New York time), or
// outside a stock's session, an empty 200 unless the instrument trades every day, market hours a packed file
// of three ticks at the instrument's price, "metadata/HistoryStart.bi5" the instrument's starts, and the same
// file at the top the starts of every instrument.
Reply real_feed_reply(const std::string& path, int64_t now_unix, const std::set<int64_t>& holidays = {});

// A loopback feed on 127.0.0.1 under the path "/datafeed": per path a list of
// replies given in order (the last one repeats), a fallback for other paths
// (404 unless set), and a log of every request. It answers as a real server
// would: without waiting to gather small writes, and with room for many
// connections arriving at once.
class FeedServer {
 public:
  FeedServer();
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::string base_url() const;  // http://127.0.0.1:PORT/datafeed
  int port() const { return port_; }
  void script(const std::string& path, std::vector<Reply> replies);
  void fallback(std::function<Reply(const std::string& path)> reply);
  // Answers every path that has no script as the real feed does.
  void behave_as_real_feed(const RealFeed& feed);
  std::size_t most_in_flight() const { return most_in_flight_.load(); }

  std::vector<std::string> requests() const;  // paths below /datafeed, in arrival order
  // When each request arrived, in ms since the first one, in arrival order.
  std::vector<int> request_times() const;
  int ms_since_first_request() const;
  std::size_t count(const std::string& path) const;
  std::string last_user_agent() const;
  std::string last_accept_encoding() const;  // empty when the last request sent none
  std::size_t connections() const;           // the client connections that sent a request

 private:
  void answer(const httplib::Request& req, httplib::Response& res);
  void wait_for_stop();

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex lock_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::string, std::vector<Reply>> scripts_;
  std::map<std::string, std::size_t> served_;
  std::function<Reply(const std::string&)> fallback_;
  std::vector<std::string> log_;
  std::vector<std::chrono::steady_clock::time_point> times_;
  std::string user_agent_;
  std::string accept_encoding_;
  std::set<std::pair<std::string, int>> peers_;
  std::atomic<std::size_t> in_flight_{0};
  std::atomic<std::size_t> most_in_flight_{0};
};

// A loopback listener that accepts every connection, reads the request and closes the connection
// without an answer, at once or after holding it `hold_ms`, as the real feed does when it turns a
// program away.
class DroppingListener {
 public:
  explicit DroppingListener(int hold_ms = 0);
  ~DroppingListener();
  std::string base_url() const;
  std::size_t connections() const { return accepted_.load(); }

 private:
  int socket_ = -1;
  int port_ = 0;
  int hold_ms_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> accepted_{0};
  std::thread thread_;
};

// A loopback listener that answers each request it reads, up to its blank line, with the raw bytes
// `answer` gives for the request's first line, on the same connection: a proxy's answer to CONNECT, or
// a server whose answers break HTTP's framing.
class RawListener {
 public:
  explicit RawListener(std::function<std::string(const std::string& request_line)> answer);
  ~RawListener();
  std::string address() const;   // http://127.0.0.1:PORT
  std::string base_url() const;  // the address with the feed's path
  std::size_t connections() const { return accepted_.load(); }
  std::vector<std::string> requests() const;  // the first lines, in arrival order

 private:
  void serve(int conn);

  int socket_ = -1;
  int port_ = 0;
  std::function<std::string(const std::string&)> answer_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> accepted_{0};
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  std::vector<std::thread> links_;
  std::thread thread_;
};

// A loopback SOCKS5 proxy that turns every connection away in one of the shapes a real one does:
// a failure reply to CONNECT (`reply` is its code: 1 general failure, 2 not allowed by its rules,
// 5 refused by the destination...), no acceptable authentication method, or refused username and
// password (it asks for them whatever the client offers).
class Socks5Refusal {
 public:
  enum class Shape { connect_failed, no_acceptable_method, credentials_refused };
  explicit Socks5Refusal(Shape shape, unsigned char reply = 5);
  ~Socks5Refusal();
  std::string address() const;  // socks5h://127.0.0.1:PORT: the proxy resolves the feed's name
  std::size_t connections() const { return accepted_.load(); }
  // The user names it was sent, and the hosts it was asked to connect to, in arrival order.
  std::vector<std::string> users() const;
  std::vector<std::string> targets() const;

 private:
  void serve(int conn);

  int socket_ = -1;
  int port_ = 0;
  Shape shape_;
  unsigned char reply_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> accepted_{0};
  mutable std::mutex lock_;
  std::vector<std::string> users_;
  std::vector<std::string> targets_;
  std::vector<std::thread> links_;
  std::thread thread_;
};

// The proxy address with "user:password@" after its scheme.
std::string with_credentials(const std::string& proxy, const std::string& user_password);

// A proxy's answer to CONNECT that refuses the tunnel: 407 asks for credentials, any other status
// says it cannot reach the host.
std::string proxy_refusal(int status);

// The environment of a user whose https requests go through `proxy` (HTTPS_PROXY), with no other
// proxy variable set, for the scope.
class HttpsProxyEnv {
 public:
  explicit HttpsProxyEnv(const std::string& proxy);

 private:
  std::vector<std::unique_ptr<lrv::testing::ScopedEnv>> vars_;
};

// The bytes packed as a gzip member, as a proxy that compresses answers sends them.
std::string gzip_packed(const std::string& bytes);

// The address of a loopback port that nothing listens on.
std::string closed_port_url();

// A host name that the local resolver turns down without asking any server: a label longer than
// DNS allows, under ".invalid".
std::string unresolvable_host();

// A loopback listener whose queue of connections is full and never taken from: a new connection is
// never answered, so it times out as a feed behind a dead route does.
class FullBacklogListener {
 public:
  FullBacklogListener();
  ~FullBacklogListener();
  std::string base_url() const;

 private:
  int socket_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// A loopback link in front of a server: it passes every connection through, except that it resets
// (closes with no answer) the first `resets` requests that come within `within` of the first request
// it sees, as a network blip does. The span starts at that request, so a slow start cannot spend it.
// With AllAtOnce the first `resets` requests are held until the last of them has come, then reset
// together: one blip, however slowly the requests arrive.
// With RefusedUntilOpened it refuses every connection until open(), as a network away for a moment
// does, and then passes each one through.
class ResettingLink {
 public:
  struct AllAtOnce {};
  struct RefusedUntilOpened {};
  ResettingLink(int upstream_port, std::size_t resets,
                std::chrono::milliseconds within = std::chrono::milliseconds::max());
  ResettingLink(int upstream_port, std::size_t resets, AllAtOnce);
  ResettingLink(int upstream_port, RefusedUntilOpened);
  ~ResettingLink();
  std::string base_url() const;
  std::size_t resets() const { return resets_.load(); }
  void open();

 private:
  void start();
  bool take_reset();
  void pass(int client);

  int socket_ = -1;
  int port_ = 0;
  int upstream_port_;
  std::size_t to_reset_;
  std::chrono::milliseconds within_;
  std::optional<std::chrono::steady_clock::time_point> first_request_;
  bool all_at_once_ = false;
  std::size_t held_ = 0;
  std::mutex reset_lock_;
  std::condition_variable gathered_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> resets_{0};
  std::mutex lock_;
  std::vector<std::thread> links_;
  std::mutex open_lock_;
  std::thread thread_;
};

// A loopback TLS listener that no handshake gets past: it answers with a certificate of its own
// that no client trusts (an intercepting office proxy, a captive portal), or resets the connection
// once the client's first handshake bytes have come.
class TlsRefusal {
 public:
  enum class Shape { untrusted_certificate, reset_at_handshake };
  explicit TlsRefusal(Shape shape);
  ~TlsRefusal();
  std::string base_url() const;  // https://127.0.0.1:PORT/datafeed
  std::size_t connections() const { return accepted_.load(); }

 private:
  void serve(int conn);

  int socket_ = -1;
  int port_ = 0;
  Shape shape_;
  void* context_ = nullptr;  // the TLS server context, with the certificate and its key
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> accepted_{0};
  std::mutex lock_;
  std::vector<std::thread> links_;
  std::thread thread_;
};

}  // namespace lrv::duka::testing
