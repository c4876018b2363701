#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/serve_threads.h"

namespace lrv::host {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it: header names in lower case, values as
// sent without the blanks around them (an empty value is kept).
struct HttpRequest {
  std::string method;
  std::string target;  // as sent, still percent-encoded
  HttpHeaders headers;
  std::string body;

  std::size_t count(std::string_view name) const;
  // The first value of the header; "" when there is none.
  std::string value(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;
};

struct HttpRoutes {
  // Sees each request's head before its body is read: an answer ends the
  // exchange there and closes the connection; none lets the body be read.
  std::function<std::optional<HttpResponse>(const HttpRequest& head)> screen;
  // Answers a whole request.
  std::function<HttpResponse(HttpRequest& request)> answer;
};

// HTTP/1.1 on 127.0.0.1 only: kept-alive connections, each on a thread of its
// own (ServeThreads), a body only with Content-Length and up to `max_body`
// bytes, and each answer sent in one write.
class LoopbackHttp {
 public:
  // Binds 127.0.0.1:port (0: any free port); throws when it cannot.
  LoopbackHttp(int port, std::size_t max_body, HttpRoutes routes);
  ~LoopbackHttp();
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  int port() const { return port_; }

  // Accepts connections until stop(); then closes the open ones and waits for
  // their threads (a call in progress ends first).
  void run();
  // Also before run(), which then returns at once.
  void stop();

 private:
  void serve_connection(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::size_t max_body_;
  HttpRoutes routes_;
  std::mutex open_mutex_;
  std::set<int> open_;
  std::atomic<bool> stopping_{false};
};

}  // namespace lrv::host
