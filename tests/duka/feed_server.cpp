/*
 * Plays the data feed, and the links and proxies on the way to it, on loopback ports inside the
 * test process. FeedServer is an HTTP server that answers a path from its script, else from the
 * fallback, else with 404; behave_as_real_feed() installs a fallback that works out candle, tick
 * and history files from the path and a given time. The listeners beside it use bare sockets to
 * drop, reset, stall or refuse a connection at a chosen step. Those that serve connections run an
 * accepting thread and a thread for each connection, which watch a shared stop flag and are joined
 * before the listening socket closes.
 */
#include "feed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "bi5_fixtures.h"
#include "duka/calendar/market_week.h"
#include "tests/support/loopback_socket.h"
#include "utc_time.h"

namespace lrv::duka::testing {

namespace {

// The base URLs end in this prefix. FeedServer::answer() strips it, so scripts, counts and logged
// requests use paths without it.
constexpr const char* feed_root = "/datafeed";

// Port 0 lets the system pick a free port, which getsockname then reads back, so tests running
// side by side do not collide. The socket is bound but not yet listening; the caller decides when
// to listen and has to close it.
int bind_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Accepts the connections of a listening socket until `stop`, each served on a thread of its own
// kept in `links`.
std::thread accept_each(int socket, const std::atomic<bool>& stop, std::mutex& lock,
                        std::vector<std::thread>& links, std::function<void(int)> serve) {
  // The thread holds references to the flag, the mutex and the vector, so these must outlive it.
  // The poll gives up after 50 ms so that a raised stop flag is noticed without a new connection.
  // Once this thread is joined, `links` no longer grows and the owner can walk it without the
  // lock.
  return std::thread([socket, &stop, &lock, &links, serve = std::move(serve)] {
    while (!stop.load()) {
      pollfd p{socket, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept(socket, nullptr, nullptr);
      if (conn < 0) continue;
      // A handler may take this same mutex for its own log; it then waits until this scope ends.
      std::lock_guard hold(lock);
      links.emplace_back([serve, conn] { serve(conn); });
    }
  });
}

// "2024", "05" and the like as a number; -1 when the text is not one.
int number(const std::string& text) {
  // Four digits at most, so the value stays below 10000 and cannot overflow.
  if (text.empty() || text.size() > 4) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Empty steps are dropped, so "/EURUSD/2024/00/05/13h_ticks.bi5" gives five steps, with or without
// the leading slash.
std::vector<std::string> path_steps(const std::string& path) {
  std::vector<std::string> steps;
  std::stringstream in(path);
  std::string step;
  while (std::getline(in, step, '/'))
    if (!step.empty()) steps.push_back(step);
  return steps;
}

// Points into the static list of real_instruments(), so the result stays valid. The name must
// match exactly; an unknown one gives null.
const FeedInstrument* instrument_named(const std::string& name) {
  for (const auto& i : real_instruments())
    if (i.name == name) return &i;
  return nullptr;
}

// Closed from Friday to Sunday 17:00 New York time, as the real feed is.
bool closed_hour(int64_t hour_start) {
  // An hour that is open for even a part of its length is not closed.
  return open_ms_within(hour_start * 1000, (hour_start + 3600) * 1000) == 0;
}

// The first second of the day at which the market is open; none on a closed day.
std::optional<int64_t> first_open_second(int64_t day_start) {
  const MarketWeek week = market_week_after(day_start * 1000);
  // An open before this day counts from midnight and gives 0. An open at 22:00 of the day gives
  // 79200, and one at or after the next midnight gives none.
  const int64_t open = std::max(week.open_ms / 1000, day_start);
  if (open >= day_start + 86400) return std::nullopt;
  return open - day_start;
}

std::string packed(const std::vector<unsigned char>& bytes) {
  const auto body = lzma_pack(bytes);
  return std::string(body.begin(), body.end());
}

// Writes eight bytes, highest first: 60000 ends in EA 60. The value is made unsigned before the
// shift, so -1 comes out as eight FF bytes.
void put_i64(std::vector<unsigned char>& out, int64_t value) {
  for (int i = 7; i >= 0; --i)
    out.push_back(static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i)));
}

// Written as the start of a period that has no record.
constexpr int64_t none = std::numeric_limits<int64_t>::max();

// The records of an instrument's history start: a period in ms and its start in ms, as the feed
// writes them (ticks as -1, the days' start on the day, and no record for ten-second bars).
std::vector<unsigned char> start_records(const FeedInstrument& i) {
  std::vector<unsigned char> bytes;
  // The start is cut down to midnight UTC of its day. DIESELCMDUSD starts at 09:00 on 26 December,
  // so its hour record says 09:00 and its day record 00:00.
  const int64_t day_ms = floor_div(i.m1_start_unix, 86400) * 86400000;
  const std::pair<int64_t, int64_t> records[] = {{-1, i.start_unix * 1000 + 317},
                                                 {60000, i.m1_start_unix * 1000},
                                                 {3600000, i.m1_start_unix / 3600 * 3600000},
                                                 {86400000, day_ms},
                                                 {10000, none}};
  // Five records of 16 bytes, so 80 bytes for an instrument.
  for (const auto& [period, ms] : records) {
    put_i64(bytes, period);
    put_i64(bytes, ms);
  }
  return bytes;
}

// Served as it is: the file is not packed.
Reply history_start_reply(const std::vector<unsigned char>& bytes) {
  return Reply{200, std::string(bytes.begin(), bytes.end()), Reply::Action::respond, 0, {}};
}

// Success without data stands for a closed or holiday period, as against 404 for one before the
// history or too recent. The body is truly empty, not a packed empty file.
Reply empty_ok() { return Reply{200, {}, Reply::Action::respond, 0, {}}; }

}  // namespace

// Each entry gives the name, points per unit of price, price, start of ticks, start of minute
// candles, whether it trades every day and, where given, whether it is a stock. The list is a
// local static, so it is built once even when several server threads ask first, and it is not
// changed afterwards.
const std::vector<FeedInstrument>& real_instruments() {
  static const std::vector<FeedInstrument> instruments{
      {"EURUSD", 1e5, 1.08123, utc(2003, 5, 4, 21), utc(2003, 5, 4, 21), false},
      {"USDJPY", 1e3, 150.123, utc(2003, 5, 4, 21), utc(2003, 5, 4, 21), false},
      {"XAUUSD", 1e3, 2034.125, utc(2007, 11, 4, 22), utc(2007, 11, 4, 22), false},
      {"BRENTCMDUSD", 1e3, 82.123, utc(2010, 12, 1), utc(2010, 12, 1), false},
      // Candles from 2011, ticks only from 2013.
      {"LIGHTCMDUSD", 1e3, 78.125, utc(2013, 1, 1), utc(2011, 9, 23), false},
      // Ticks from a Tuesday in late December: the probe of 1 November would give the next year.
      {"DIESELCMDUSD", 1e3, 690.125, utc(2017, 12, 26, 9), utc(2017, 12, 26, 9), false},
      {"USA500IDXUSD", 1e3, 5012.125, utc(2012, 1, 2), utc(2012, 1, 2), false},
      {"BTCUSD", 1e1, 24921.5, utc(2017, 5, 7), utc(2017, 5, 7), true},
      {"AAPLUSUSD", 1e3, 180.125, utc(2016, 11, 28, 14), utc(2016, 11, 28, 14), false, true},
  };
  return instruments;
}

// The status is in the 2xx range, so only the header and the page tell this from data; a client
// that looks for success alone would take the page for a file.
Reply challenge_reply() {
  return Reply{202,
               "<html><body>checking your browser</body></html>",
               Reply::Action::respond,
               0,
               {{"x-amzn-waf-action", "challenge"}}};
}

Reply captcha_reply() {
  return Reply{405,
               "<html><body>captcha</body></html>",
               Reply::Action::respond,
               0,
               {{"x-amzn-waf-action", "captcha"}}};
}

// Shares status 429 with plain throttling; the cf-mitigated header and the page set it apart.
Reply cf_challenge_reply() {
  return Reply{429,
               "<!DOCTYPE html><html><head><title>Just a moment...</title></head></html>",
               Reply::Action::respond,
               0,
               {{"cf-mitigated", "challenge"}, {"Content-Type", "text/html; charset=UTF-8"}}};
}

// A page under status 200 that begins with a newline, so a look at the first byte alone does not
// find the "<".
Reply web_page_reply() {
  return Reply{200,
               "\n<!DOCTYPE html>\n<html><body>Please enable JavaScript to continue.</body></html>",
               Reply::Action::respond,
               0,
               {{"Content-Type", "text/html"}}};
}

Reply redirect_reply() {
  return Reply{302,
               "<html><body>Moved</body></html>",
               Reply::Action::respond,
               0,
               {{"Location", "https://www.dukascopy.com/challenge?back=datafeed"}}};
}

// Formats a time for a Retry-After header. The names come from tables, so the locale cannot change
// them, and gmtime_r fills a local struct, so server threads calling at once do not share a
// buffer. 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string http_date(int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  tm parts{};
  gmtime_r(&t, &parts);
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday], parts.tm_mday,
                months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// One entry after another: a zero byte, the length of the name, the name, the number of records in
// eight bytes, the records. EURUSD takes 1 + 1 + 6 + 8 + 80 = 96 bytes. The length is a single
// byte, so a name can have at most 255 characters.
std::vector<unsigned char> all_history_starts_body() {
  std::vector<unsigned char> bytes;
  for (const auto& i : real_instruments()) {
    bytes.push_back(0);
    bytes.push_back(static_cast<unsigned char>(i.name.size()));
    bytes.insert(bytes.end(), i.name.begin(), i.name.end());
    const auto records = start_records(i);
    put_i64(bytes, static_cast<int64_t>(records.size() / 16));
    bytes.insert(bytes.end(), records.begin(), records.end());
  }
  return bytes;
}

// Works out the reply from its arguments alone, so server threads can call it at once without a
// lock and the same path gives the same answer. The order of the checks decides the result: a path
// of the wrong shape, or a period before the history or too recent, is 404; then a closed or
// holiday period is an empty 200; what is left gets data.
Reply real_feed_reply(const std::string& path, int64_t now_unix, const std::set<int64_t>& holidays) {
  const auto steps = path_steps(path);
  if (steps.size() == 2 && steps[0] == "metadata" && steps[1] == "HistoryStart.bi5")
    return history_start_reply(all_history_starts_body());
  const FeedInstrument* i = steps.empty() ? nullptr : instrument_named(steps[0]);
  if (!i) return status_reply(404);
  if (steps.size() == 3 && steps[1] == "metadata" && steps[2] == "HistoryStart.bi5")
    return history_start_reply(start_records(*i));
  if (steps.size() != 5) return status_reply(404);
  const int year = number(steps[1]), month = number(steps[2]), day = number(steps[3]);
  // number() gives -1 for text that is not a number, which these comparisons turn into 404. Months
  // in a path run from 0 to 11.
  if (year < 0 || month < 0 || month > 11 || day < 1) return status_reply(404);
  // The path's month counts from 0 and the calendar's from 1: 2024/00/05 is 5 January 2024.
  const int64_t day_start = days_from_civil(year, month + 1, day) * 86400;
  // Prices are written in points: 1.08123 at 1e5 is 108123. Rounding matters, since the product
  // can fall just under the whole number and a plain cast would lose a point.
  const int32_t price = static_cast<int32_t>(std::lround(i->price * i->point));
  const bool holiday = holidays.count(day_start) > 0;
  if (steps[4] == "BID_candles_min_1.bi5") {
    // The minute start is cut to its day, so a first day that begins at 21:00 is still served. A
    // day's file appears one full day after that day has ended.
    if (day_start < floor_div(i->m1_start_unix, 86400) * 86400 || day_start + 2 * 86400 > now_unix)
      return status_reply(404);
    const auto open = i->every_day ? std::optional<int64_t>(0) : first_open_second(day_start);
    if (!open || holiday) return empty_ok();
    // Candle times are seconds from the start of the day, and the first candle stands at the open,
    // not at midnight. On a day that opens at 22:00 the two candles are at 79200 and 79260.
    const auto at = static_cast<int32_t>(*open);
    return Reply{200,
                 packed(candle_bytes({{at, price, price, price - 1, price + 1, 2.5f},
                                      {at + 60, price, price, price, price, 1.0f}})),
                 Reply::Action::respond,
                 0,
                 {}};
  }
  // Two digits and the eleven characters of "h_ticks.bi5" make 13. The length is checked first
  // because substr(2) throws on a shorter name.
  if (steps[4].size() != 13 || steps[4].substr(2) != "h_ticks.bi5") return status_reply(404);
  const int hour = number(steps[4].substr(0, 2));
  if (hour < 0 || hour > 23) return status_reply(404);
  const int64_t hour_start = day_start + int64_t{hour} * 3600;
  // Unlike the candles, the tick start is not cut to the day: for DIESELCMDUSD on its first day
  // 08h is 404 and 09h is served. An hour's file appears one hour after its end, so the hour from
  // 10:00 is there from 12:00.
  if (hour_start < i->start_unix || hour_start + 2 * 3600 > now_unix) return status_reply(404);
  // Stocks follow their own trading week, instruments that trade every day are never closed, and
  // the others follow the market week.
  const bool closed =
      i->stock ? open_ms_within(TradingWeek::us_stock, hour_start * 1000, (hour_start + 3600) * 1000) == 0
               : !i->every_day && closed_hour(hour_start);
  if (closed || holiday) return empty_ok();
  // Three ticks at 1, 2 and 3 s into the hour, the first price of each above the second.
  return Reply{200,
               packed(tick_bytes({{1000, price + 2, price, 1.5f, 0.75f},
                                  {2000, price + 1, price, 1.0f, 1.0f},
                                  {3000, price + 3, price + 1, 2.0f, 0.5f}})),
               Reply::Action::respond,
               0,
               {}};
}

Reply status_reply(int status) { return Reply{status, {}, Reply::Action::respond, 0, {}}; }

Reply body_reply(const std::vector<unsigned char>& body) {
  return Reply{200, std::string(body.begin(), body.end()), Reply::Action::respond, 0, {}};
}

// Returns only when the server loop runs, so a test can connect, or destroy the server, straight
// away.
FeedServer::FeedServer() {
  // The library keeps a pool thread on a connection for as long as it is kept alive, so the pool
  // has to be larger than the number of connections clients hold open together. The library takes
  // ownership of the pool.
  server_.new_task_queue = [] { return new httplib::ThreadPool(48); };
  // High enough that the server does not close a kept-alive connection by count, which would make
  // clients reconnect and raise connections().
  server_.set_keep_alive_max_count(100000);
  // Without it a reply written in two parts waits for the client's delayed acknowledgement.
  server_.set_tcp_nodelay(true);
  int listening = -1;
  // Setting this hook replaces the library's default options, so they are applied by hand. The
  // hook also hands out the listening socket. It writes to a local variable, so it must not run
  // again after the constructor has returned.
  server_.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  // The pattern matches any path, so unknown ones reach answer() too and are logged.
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
  port_ = server_.bind_to_any_port("127.0.0.1");
  // The library listens with a backlog of 5, which drops the connections of many workers starting
  // together; listening again on the socket raises it.
  ::listen(listening, SOMAXCONN);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is ignored until the loop runs, so wait for it.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FeedServer::~FeedServer() {
  {
    // Replies that hang or stall sit in wait_for_stop() on pool threads, and the server loop joins
    // its pool before it returns. They have to be woken before the join below, which would
    // otherwise wait for their limit of 20 s.
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_.stop();
  thread_.join();
}

std::string FeedServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + feed_root; }

// The replies go out in order and the last one repeats: {503, 200} gives 503, then 200 for every
// later request. Scripting a path again starts its count at 0, and an empty list leaves the path
// to the fallback.
void FeedServer::script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard hold(lock_);
  scripts_[path] = std::move(replies);
  served_[path] = 0;
}

// answer() copies the function under the lock, so a request already past that point still uses the
// old one.
void FeedServer::fallback(std::function<Reply(const std::string&)> reply) {
  std::lock_guard hold(lock_);
  fallback_ = std::move(reply);
}

void FeedServer::behave_as_real_feed(const RealFeed& feed) {
  // The fallback is copied for each request it answers. The state sits behind shared pointers so
  // that the copies work on the same sets.
  auto asked = std::make_shared<std::set<std::string>>();
  auto with_data = std::make_shared<std::pair<int, std::set<std::string>>>();
  fallback([this, feed, asked, with_data](const std::string& path) {
    // answer() has already counted this request in in_flight_, so with a limit of 4 the fifth one
    // at the same time is turned away.
    if (feed.max_in_flight > 0 && in_flight_.load() > feed.max_in_flight)
      return Reply{
          503, {}, Reply::Action::respond, 0, {{"Retry-After", std::to_string(feed.retry_after_seconds)}}};
    const int at = ms_since_first_request();
    for (const auto& spell : feed.busy) {
      if (at < spell.from_ms || at >= spell.to_ms) continue;
      Reply busy = status_reply(503);
      // Rounded up to whole seconds: 1500 ms left gives 2. Rounded down, a client that waits as
      // told would come back while the spell still runs.
      const int left_s = (spell.to_ms - at + 999) / 1000;
      // A date is reckoned from the feed's own now_unix, not from the time of the machine.
      if (spell.retry_after)
        busy.headers = {
            {"Retry-After", spell.as_date ? http_date(feed.now_unix + left_s) : std::to_string(left_s)}};
      return busy;
    }
    if (feed.empty_once.count(path)) {
      // Taking lock_ here relies on answer() calling the fallback after it has released that
      // mutex.
      std::lock_guard hold(lock_);
      // insert() reports true the first time only, so the path is empty once and then gets its
      // normal reply.
      if (asked->insert(path).second) return empty_ok();
    }
    // The first flag that is set wins; with none set the path gets its real content.
    Reply reply = feed.challenge      ? challenge_reply()
                  : feed.captcha      ? captcha_reply()
                  : feed.cf_challenge ? cf_challenge_reply()
                  : feed.web_page     ? web_page_reply()
                  : feed.redirect     ? redirect_reply()
                                      : real_feed_reply(path, feed.now_unix, feed.holidays);
    if (feed.cut_every > 0 && reply.status == 200 && reply.body.size() > 16) {
      std::lock_guard hold(lock_);
      // A path counts the first time it has data, so asking again for a cut file does not move the
      // count and brings it whole. With cut_every 3 the third, sixth and ninth new paths are cut.
      if (with_data->second.insert(path).second && ++with_data->first % feed.cut_every == 0)
        reply.action = Reply::Action::cut_body;
    }
    // The replies returned earlier, for overload, a busy spell or empty_once, go out without this
    // delay.
    reply.delay_ms = feed.delay_ms;
    return reply;
  });
}

// answer() logs a request before it calls the fallback, so a fallback sees 0 or more from a real
// first request; the early return serves a call made before any.
int FeedServer::ms_since_first_request() const {
  std::lock_guard hold(lock_);
  if (times_.empty()) return 0;
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - times_.front())
          .count());
}

std::vector<int> FeedServer::request_times() const {
  std::lock_guard hold(lock_);
  std::vector<int> out;
  out.reserve(times_.size());
  // Times are relative to the first request, so the first entry is 0; with no requests the loop
  // does not run and front() is not touched.
  for (const auto& t : times_)
    out.push_back(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t - times_.front()).count()));
  return out;
}

std::vector<std::string> FeedServer::requests() const {
  std::lock_guard hold(lock_);
  return log_;
}

std::size_t FeedServer::count(const std::string& path) const {
  std::lock_guard hold(lock_);
  std::size_t n = 0;
  for (const auto& p : log_) n += p == path ? 1 : 0;
  return n;
}

std::string FeedServer::last_user_agent() const {
  std::lock_guard hold(lock_);
  return user_agent_;
}

std::string FeedServer::last_accept_encoding() const {
  std::lock_guard hold(lock_);
  return accept_encoding_;
}

// Counts distinct pairs of client address and port, so requests sharing a kept-alive connection
// count once.
std::size_t FeedServer::connections() const {
  std::lock_guard hold(lock_);
  return peers_.size();
}

void FeedServer::wait_for_stop() {
  std::unique_lock hold(lock_);
  // The wait releases the lock while it sleeps. The condition is checked first, so a call made
  // after the stop returns at once; the limit of 20 s frees the thread if no stop comes.
  stopping_cv_.wait_for(hold, std::chrono::seconds(20), [this] { return stopping_; });
}

// Runs on a pool thread for each GET: counts the request, logs it and chooses the reply under the
// lock, then releases the lock before it calls the fallback, sleeps or waits. The body of a
// content provider is sent after this method has returned, so in_flight_ does not cover the
// sending.
void FeedServer::answer(const httplib::Request& req, httplib::Response& res) {
  const std::size_t now_in_flight = ++in_flight_;
  // Raises the maximum without a lock. A failed exchange loads the current value into `most`, so
  // the loop tries again or ends because another thread has stored at least as much.
  for (std::size_t most = most_in_flight_.load(); now_in_flight > most;)
    if (most_in_flight_.compare_exchange_weak(most, now_in_flight)) break;
  // Lowers the count on each way out, including the early returns of the switch.
  struct Leaving {
    std::atomic<std::size_t>& count;
    ~Leaving() { --count; }
  } leaving{in_flight_};
  std::string path = req.path;
  if (path.rfind(feed_root, 0) == 0) path = path.substr(std::string(feed_root).size());
  Reply reply = status_reply(404);
  std::function<Reply(const std::string&)> fallback;
  {
    std::lock_guard hold(lock_);
    log_.push_back(path);
    times_.push_back(std::chrono::steady_clock::now());
    user_agent_ = req.get_header_value("User-Agent");
    accept_encoding_ = req.get_header_value("Accept-Encoding");
    peers_.emplace(req.remote_addr, req.remote_port);
    if (auto it = scripts_.find(path); it != scripts_.end() && !it->second.empty()) {
      std::size_t& n = served_[path];
      // Stays on the last reply once the script has run out.
      reply = it->second[std::min(n, it->second.size() - 1)];
      ++n;
    } else {
      fallback = fallback_;
    }
  }
  // Called without the lock, since the fallback of behave_as_real_feed() takes lock_ itself and
  // would deadlock.
  if (fallback) reply = fallback(path);
  // For a dribbled reply the delay is the gap before each part, so it is not also slept here.
  if (reply.delay_ms > 0 && reply.action != Reply::Action::dribble)
    std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  switch (reply.action) {
    case Reply::Action::dribble: {
      // The provider runs after this method has returned, so it captures its own copy of the body.
      const std::string body = reply.body;
      const auto gap = std::chrono::milliseconds(reply.delay_ms);
      res.status = 200;
      res.set_content_provider(body.size(), "application/octet-stream",
                               [body, gap](size_t offset, size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(gap);
                                 // A quarter of the body, rounded up, or what is left: 10 bytes go
                                 // out as 3, 3, 3 and 1, each after a gap.
                                 const size_t part = std::min(body.size() - offset, (body.size() + 3) / 4);
                                 sink.write(body.data() + offset, part);
                                 return true;
                               });
      return;
    }
    case Reply::Action::respond:
      res.status = reply.status;
      res.set_content(reply.body, "application/octet-stream");
      return;
    case Reply::Action::hang:
      // Holds this pool thread until the server stops; a client that wants to go on has to give up
      // by itself.
      wait_for_stop();
      res.status = 503;
      return;
    case Reply::Action::stall_body:
    case Reply::Action::cut_body: {
      const bool stall = reply.action == Reply::Action::stall_body;
      // An empty body could not be broken off half-way, so 64 bytes take its place.
      const std::string body = reply.body.empty() ? std::string(64, 'x') : reply.body;
      res.status = 200;
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, body, stall](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The full length is announced and the first call sends half of
                                 // it. On the second call returning false makes the library drop
                                 // the connection short of that length, at once for a cut and
                                 // after the wait for a stall.
                                 if (offset == 0) {
                                   sink.write(body.data(), body.size() / 2);
                                   return true;
                                 }
                                 if (stall) wait_for_stop();
                                 return false;
                               });
      return;
    }
  }
}

// Takes a request, keeps the client waiting for hold_ms and closes without an answer. The threads
// of the connections belong to the accepting thread, which joins them before it ends, so joining
// that one thread is enough.
DroppingListener::DroppingListener(int hold_ms) : hold_ms_(hold_ms) {
  socket_ = bind_loopback(port_);
  ::listen(socket_, 64);
  thread_ = std::thread([this] {
    std::vector<std::thread> held;
    while (!stop_.load()) {
      pollfd p{socket_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept(socket_, nullptr, nullptr);
      if (conn < 0) continue;
      ++accepted_;
      held.emplace_back([this, conn] {
        // The whole request, then the hold, then the close with no byte sent.
        std::string request;
        char chunk[1024];
        // Reads up to the blank line that ends the headers. Closing with unread bytes would send a
        // reset in place of an orderly end.
        while (request.find("\r\n\r\n") == std::string::npos) {
          pollfd q{conn, POLLIN, 0};
          // A second of silence ends the reading, so an idle client cannot keep the thread.
          if (::poll(&q, 1, 1000) <= 0) break;
          const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
          if (n <= 0) break;
          request.append(chunk, static_cast<std::size_t>(n));
        }
        // Sleeps in steps of 10 ms so that the destructor does not have to wait out a long hold.
        for (int waited = 0; waited < hold_ms_ && !stop_.load(); waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(conn);
      });
    }
    for (auto& t : held) t.join();
  });
}

DroppingListener::~DroppingListener() {
  stop_.store(true);
  // The thread polls the socket, so it is joined before the socket is closed.
  thread_.join();
  ::close(socket_);
}

std::string DroppingListener::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + feed_root;
}

// A host name label may have 63 characters and this one has 64, and .invalid is a reserved
// top-level name, so no lookup can succeed.
std::string unresolvable_host() { return std::string(64, 'a') + ".invalid"; }

std::string closed_port_url() {
  int port = 0;
  // Binding finds a free port and closing gives it up, so a connection to it is refused as long as
  // no other program takes the port meanwhile.
  const int fd = bind_loopback(port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + feed_root;
}

}  // namespace lrv::duka::testing

namespace lrv::duka::testing {

// Fills the accept queue of a socket that never accepts, so that a client's connection attempt
// goes unanswered until its own timeout.
FullBacklogListener::FullBacklogListener() {
  socket_ = bind_loopback(port_);
  ::listen(socket_, 0);
  // Connections that fill the queue; none is ever accepted.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because once the queue is full a plain connect would hold up the constructor.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.push_back(fd);
  }
  // Gives the connections under way time to take their places before a test connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

FullBacklogListener::~FullBacklogListener() {
  for (int fd : fillers_) ::close(fd);
  ::close(socket_);
}

std::string FullBacklogListener::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + feed_root;
}

// Forwards connections to upstream_port, but resets the first `resets` arrivals of client data
// that come within the given time of the first one.
ResettingLink::ResettingLink(int upstream_port, std::size_t resets, std::chrono::milliseconds within)
    : upstream_port_(upstream_port), to_reset_(resets), within_(within) {
  start();
}

// Holds client data back until `resets` connections have sent some, then resets them together.
// With fewer connections than that they wait until the link is destroyed.
ResettingLink::ResettingLink(int upstream_port, std::size_t resets, AllAtOnce)
    : upstream_port_(upstream_port),
      to_reset_(resets),
      within_(std::chrono::milliseconds::max()),
      all_at_once_(true) {
  start();
}

// No resets are due here, so after open() the link only forwards.
ResettingLink::ResettingLink(int upstream_port, RefusedUntilOpened)
    : upstream_port_(upstream_port), to_reset_(0), within_(std::chrono::milliseconds::max()) {
  // Bound but not listening: the system refuses each connection.
  socket_ = bind_loopback(port_);
}

void ResettingLink::start() {
  socket_ = bind_loopback(port_);
  open();
}

void ResettingLink::open() {
  std::lock_guard hold(open_lock_);
  // A second call finds the thread running and does nothing. The lock keeps two callers from both
  // starting one.
  if (thread_.joinable()) return;
  ::listen(socket_, SOMAXCONN);
  thread_ = accept_each(socket_, stop_, lock_, links_, [this](int client) { pass(client); });
}

ResettingLink::~ResettingLink() {
  {
    // The flag is raised under the mutex of the waiting threads. Without it a thread that has just
    // checked its condition, but does not sleep yet, would miss the notification.
    std::lock_guard hold(reset_lock_);
    stop_.store(true);
  }
  gathered_.notify_all();
  {
    std::lock_guard hold(open_lock_);
    if (thread_.joinable()) thread_.join();
  }
  // The accepting thread has ended, so no connection can be added during this loop.
  for (auto& t : links_) t.join();
  ::close(socket_);
}

std::string ResettingLink::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + feed_root;
}

// Decides whether the client data just received is answered with a reset, and counts the reset. It
// may block when the resets are to come all at once.
bool ResettingLink::take_reset() {
  if (all_at_once_) {
    std::unique_lock hold(reset_lock_);
    // held_ is never lowered, so everything after the gathered group passes. With three to reset,
    // two wait, the third wakes them and all three return true; a fourth gets false.
    if (held_ >= to_reset_) return false;
    if (++held_ == to_reset_) gathered_.notify_all();
    gathered_.wait(hold, [this] { return held_ >= to_reset_ || stop_.load(); });
    ++resets_;
    return true;
  }
  std::lock_guard hold(lock_);
  const auto now = std::chrono::steady_clock::now();
  // The time limit runs from the first data that a client sends, not from the start of the link.
  if (!first_request_) first_request_ = now;
  if (resets_.load() >= to_reset_ ||
      std::chrono::duration_cast<std::chrono::milliseconds>(now - *first_request_) >= within_)
    return false;
  ++resets_;
  return true;
}

// Copies bytes both ways until either side closes or the link stops. take_reset() is asked for
// each chunk received from the client, before anything of it goes upstream.
void ResettingLink::pass(int client) {
  const int upstream = lrv::testing::loopback_connection(upstream_port_);
  if (upstream < 0) {
    ::close(client);
    return;
  }
  char chunk[16384];
  while (!stop_.load()) {
    pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    // Any event leads to recv, so a hang-up or an error shows as 0 or less and ends the loop.
    if (p[0].revents) {
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      // Lingering for 0 s makes the close below send a reset and not an orderly end.
      if (take_reset()) {
        // A reset: no byte back, the connection torn down.
        linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        break;
      }
      // MSG_NOSIGNAL turns writing to a closed peer into an error; a SIGPIPE would end the whole
      // test program.
      if (::send(upstream, chunk, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    if (p[1].revents) {
      const ssize_t n = ::recv(upstream, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      if (::send(client, chunk, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
    }
  }
  ::close(upstream);
  ::close(client);
}

// Sends the exact bytes that `answer` returns for a request line, so a test can send replies an
// HTTP library would not write. The function runs on the threads of the connections, possibly
// several at once.
RawListener::RawListener(std::function<std::string(const std::string&)> answer) : answer_(std::move(answer)) {
  socket_ = bind_loopback(port_);
  ::listen(socket_, SOMAXCONN);
  thread_ = accept_each(socket_, stop_, lock_, links_, [this](int conn) {
    ++accepted_;
    serve(conn);
  });
}

RawListener::~RawListener() {
  stop_.store(true);
  thread_.join();
  for (auto& t : links_) t.join();
  ::close(socket_);
}

std::string RawListener::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string RawListener::base_url() const { return address() + feed_root; }

std::vector<std::string> RawListener::requests() const {
  std::lock_guard hold(lock_);
  return requests_;
}

// Answers the requests of one connection in turn. Bytes past a blank line stay in `pending`, so
// two requests arriving in one read both get an answer. It expects requests without a body, which
// would be read as the start of the next request.
void RawListener::serve(int conn) {
  std::string pending;
  char chunk[4096];
  while (!stop_.load()) {
    const auto end = pending.find("\r\n\r\n");
    if (end == std::string::npos) {
      pollfd q{conn, POLLIN, 0};
      if (::poll(&q, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    const std::string line = pending.substr(0, pending.find("\r\n"));
    pending.erase(0, end + 4);
    {
      // Logged before the reply goes out, so a client that has its answer finds the request in
      // requests().
      std::lock_guard hold(lock_);
      requests_.push_back(line);
    }
    // Called without the lock, so the function may itself call requests().
    const std::string reply = answer_(line);
    if (::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) break;
  }
  ::close(conn);
}

namespace {

// Reads exactly `size` bytes, or false when the client goes or the stand-in stops.
bool read_exactly(int conn, unsigned char* out, std::size_t size, const std::atomic<bool>& stop) {
  // With a size of 0 this returns true without touching the socket, as for an empty name or a
  // greeting that lists no methods.
  while (size > 0 && !stop.load()) {
    pollfd q{conn, POLLIN, 0};
    if (::poll(&q, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(conn, out, size, 0);
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return size == 0;
}

// True only when every byte was taken by the socket.
bool send_bytes(int conn, std::initializer_list<unsigned char> bytes) {
  const std::vector<unsigned char> out(bytes);
  return ::send(conn, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

// A field of a length byte and that many bytes.
std::optional<std::string> read_counted(int conn, const std::atomic<bool>& stop) {
  // The length byte allows 0 to 255. A length of 0 gives an empty text, which differs from nullopt
  // for a client that has gone.
  unsigned char length = 0;
  if (!read_exactly(conn, &length, 1, stop)) return std::nullopt;
  std::string text(length, '\0');
  if (!read_exactly(conn, reinterpret_cast<unsigned char*>(text.data()), length, stop)) return std::nullopt;
  return text;
}

}  // namespace

// Plays a SOCKS5 proxy that turns the client down at the step its shape names; `reply` is the code
// sent when the connection request itself is refused. The connection is closed here after serve(),
// so serve() may return at any point.
Socks5Refusal::Socks5Refusal(Shape shape, unsigned char reply) : shape_(shape), reply_(reply) {
  socket_ = bind_loopback(port_);
  ::listen(socket_, SOMAXCONN);
  thread_ = accept_each(socket_, stop_, lock_, links_, [this](int conn) {
    ++accepted_;
    serve(conn);
    ::close(conn);
  });
}

Socks5Refusal::~Socks5Refusal() {
  stop_.store(true);
  thread_.join();
  for (auto& t : links_) t.join();
  ::close(socket_);
}

// The h in socks5h leaves looking up the host to the proxy, so targets() shows the name the client
// asked for.
std::string Socks5Refusal::address() const { return "socks5h://127.0.0.1:" + std::to_string(port_); }

std::string with_credentials(const std::string& proxy, const std::string& user_password) {
  const auto host = proxy.find("://") + 3;
  return proxy.substr(0, host) + user_password + "@" + proxy.substr(host);
}

std::vector<std::string> Socks5Refusal::users() const {
  std::lock_guard hold(lock_);
  return users_;
}

std::vector<std::string> Socks5Refusal::targets() const {
  std::lock_guard hold(lock_);
  return targets_;
}

// Follows the steps of the protocol in order and leaves at the one where the shape refuses. Names
// and targets are recorded before the refusal is sent, so a client that has seen it finds them in
// users() or targets().
void Socks5Refusal::serve(int conn) {
  // The greeting: version 5, the number of methods, the methods.
  unsigned char head[2];
  if (!read_exactly(conn, head, 2, stop_) || head[0] != 5) return;
  std::vector<unsigned char> methods(head[1]);
  if (!read_exactly(conn, methods.data(), methods.size(), stop_)) return;
  if (shape_ == Shape::no_acceptable_method) {
    // Method FF tells the client that none of its methods is accepted.
    send_bytes(conn, {5, 0xFF});
    return;
  }
  if (shape_ == Shape::credentials_refused) {
    // Username and password (RFC 1929): version 1, the name, the password; status 1 refuses.
    if (!send_bytes(conn, {5, 2})) return;
    unsigned char version = 0;
    if (!read_exactly(conn, &version, 1, stop_)) return;
    const auto user = read_counted(conn, stop_);
    // The password has to be read to reach the end of the message, but only the name is kept.
    if (!user || !read_counted(conn, stop_)) return;
    {
      std::lock_guard hold(lock_);
      users_.push_back(*user);
    }
    send_bytes(conn, {1, 1});
    return;
  }
  // Method 0 goes on without credentials.
  if (!send_bytes(conn, {5, 0})) return;
  // The request: version, command, reserved, address type, address, port.
  unsigned char request[4];
  if (!read_exactly(conn, request, 4, stop_)) return;
  std::string target;
  // Address type 3 is a name with a length byte, 4 is an IPv6 address of 16 bytes, and anything
  // else is read as an IPv4 address of 4.
  if (request[3] == 3) {
    const auto name = read_counted(conn, stop_);
    if (!name) return;
    target = *name;
  } else {
    std::vector<unsigned char> address(request[3] == 4 ? 16 : 4);
    if (!read_exactly(conn, address.data(), address.size(), stop_)) return;
    char text[INET6_ADDRSTRLEN] = {0};
    ::inet_ntop(request[3] == 4 ? AF_INET6 : AF_INET, address.data(), text, sizeof text);
    target = text;
  }
  unsigned char port[2];
  if (!read_exactly(conn, port, 2, stop_)) return;
  {
    std::lock_guard hold(lock_);
    // The port comes high byte first: 1 and 187 give 256 + 187 = 443.
    targets_.push_back(target + ":" + std::to_string(port[0] << 8 | port[1]));
  }
  // Version, reply code, reserved byte, address type IPv4, then four bytes of address and two of
  // port, all zero.
  send_bytes(conn, {5, reply_, 0, 1, 0, 0, 0, 0, 0, 0});
}

// A raw reply to a request for a tunnel. Only 407 names an authentication scheme; other statuses
// get the text "Bad Gateway" whatever their number. The length of 0 tells the client not to wait
// for a body.
std::string proxy_refusal(int status) {
  const std::string head = status == 407
                               ? " Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\""
                               : " Bad Gateway";
  return "HTTP/1.1 " + std::to_string(status) + head + "\r\nContent-Length: 0\r\n\r\n";
}

HttpsProxyEnv::HttpsProxyEnv(const std::string& proxy) {
  // Other proxy variables could win over HTTPS_PROXY, as curl looks at https_proxy first, and a
  // no_proxy entry could send the request past the proxy. The environment belongs to the whole
  // process, so this goes before threads that read it.
  for (const char* name : {"https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    vars_.push_back(std::make_unique<lrv::testing::ScopedEnv>(name, std::nullopt));
  vars_.push_back(std::make_unique<lrv::testing::ScopedEnv>("HTTPS_PROXY", proxy));
}

std::string gzip_packed(const std::string& bytes) {
  z_stream z{};
  // 16 + 15 window bits: a gzip member, not a bare zlib stream.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest size the result can have, so a single deflate call with
  // Z_FINISH completes the stream.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  // zlib declares its input pointer without const but does not write through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer to the bytes written; total_out is read before deflateEnd gives up the stream.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace lrv::duka::testing

namespace lrv::duka::testing {

namespace {

// A TLS server context with a certificate for 127.0.0.1 signed by its own key.
SSL_CTX* self_signed_context() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago until a day from now, so its dates are no reason to turn it down.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // Issuer and subject are the same, which makes the certificate self-signed. The name still
  // belongs to the certificate and is copied here, so it is not freed.
  X509_set_issuer_name(cert, name);
  // The signature covers the fields set above, so it comes after them.
  X509_sign(cert, key, EVP_sha256());
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(context, cert);
  SSL_CTX_use_PrivateKey(context, key);
  // The context holds its own references to the certificate and the key, so these are given up
  // here. The caller has to free the context.
  X509_free(cert);
  EVP_PKEY_free(key);
  return context;
}

}  // namespace

TlsRefusal::TlsRefusal(Shape shape) : shape_(shape) {
  // The TLS library writes to the socket with write(): a client that has gone must not end the
  // test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  // The context exists before the accepting thread starts, since serve() uses it. For the other
  // shape it stays unset.
  if (shape_ == Shape::untrusted_certificate) context_ = self_signed_context();
  socket_ = bind_loopback(port_);
  ::listen(socket_, SOMAXCONN);
  thread_ = accept_each(socket_, stop_, lock_, links_, [this](int conn) {
    ++accepted_;
    serve(conn);
  });
}

TlsRefusal::~TlsRefusal() {
  stop_.store(true);
  thread_.join();
  // Connection threads may still be in a handshake with the context, so they are joined before it
  // is freed. SSL_CTX_free accepts the null of the shape that has none.
  for (auto& t : links_) t.join();
  ::close(socket_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TlsRefusal::base_url() const { return "https://127.0.0.1:" + std::to_string(port_) + feed_root; }

void TlsRefusal::serve(int conn) {
  // The client's hello, or a second of waiting for it.
  pollfd p{conn, POLLIN, 0};
  const bool hello = ::poll(&p, 1, 1000) > 0;
  // A client that sends nothing within a second is reset as well, whatever the shape.
  if (shape_ == Shape::reset_at_handshake || !hello) {
    linger hard{1, 0};
    ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(conn);
    return;
  }
  // The handshake runs until the client turns the certificate down.
  timeval limit{1, 0};
  ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL* tls = SSL_new(static_cast<SSL_CTX*>(context_));
  SSL_set_fd(tls, conn);
  // The result is not looked at, since the handshake is expected to fail. The receive limit of one
  // second keeps a silent client from holding this thread, and with it the destructor.
  SSL_accept(tls);
  // SSL_set_fd leaves the socket with the caller, so freeing the session does not close it and the
  // close below is needed.
  SSL_free(tls);
  ::close(conn);
}

}  // namespace lrv::duka::testing
