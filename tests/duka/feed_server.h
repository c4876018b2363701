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
  };
  int status = 200;
  std::string body;
  Action action = Action::respond;
  int delay_ms = 0;
};

Reply status_reply(int status);
Reply body_reply(const std::vector<unsigned char>& body);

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
