#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
  std::string name;    // the name in the feed's addresses
  double point;        // a price's feed integer is price × point
  double price;        // the price every served tick and candle stands at
  int64_t start_unix;  // the first hour with ticks (and its day the first of candles)
  bool every_day;      // traded at weekends too (crypto)
};

// One instrument of each group at its real price scale: FX, JPY pair, metal, energy, index, crypto
// and US stock.
const std::vector<FeedInstrument>& real_instruments();

// How the loopback feed behaves as the real one does.
struct RealFeed {
  explicit RealFeed(int64_t now) : now_unix(now) {}
  int64_t now_unix;               // its clock: an hour is published an hour after it ends, a day of candles
                                  // a day after it ends; until then it answers 404
  std::size_t max_in_flight = 0;  // with more requests at once, 503 with Retry-After (0: no limit)
  int retry_after_seconds = 1;
  int delay_ms = 0;        // every answer waits this long before it starts
  bool challenge = false;  // every answer is a browser challenge: 202 with x-amzn-waf-action
};

Reply challenge_reply();

// The real feed's answer for a path below /datafeed: unknown instruments and hours before the
// instrument's start 404, weekend hours (Friday 22:00 to Sunday 22:00 UTC) an empty 200, market
// hours a packed file of three ticks at the instrument's price, "metadata/HistoryStart.bi5" the
// instrument's start.
Reply real_feed_reply(const std::string& path, int64_t now_unix);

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
  void script(const std::string& path, std::vector<Reply> replies);
  void fallback(std::function<Reply(const std::string& path)> reply);
  // Answers every path that has no script as the real feed does.
  void behave_as_real_feed(const RealFeed& feed);
  std::size_t most_in_flight() const { return most_in_flight_.load(); }

  std::vector<std::string> requests() const;  // paths below /datafeed, in arrival order
  std::size_t count(const std::string& path) const;
  std::string last_user_agent() const;
  std::size_t connections() const;  // the client connections that sent a request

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
  std::string user_agent_;
  std::set<std::pair<std::string, int>> peers_;
  std::atomic<std::size_t> in_flight_{0};
  std::atomic<std::size_t> most_in_flight_{0};
};

// A loopback listener that accepts every connection and closes it at once,
// so each request fails before any status arrives.
class DroppingListener {
 public:
  DroppingListener();
  ~DroppingListener();
  std::string base_url() const;
  std::size_t connections() const { return accepted_.load(); }

 private:
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> accepted_{0};
  std::thread thread_;
};

// The address of a loopback port that nothing listens on.
std::string closed_port_url();

}  // namespace lrv::duka::testing
