#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lrv::host {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it: header names in lower case, values as
// sent without the blanks around them (an empty value is kept).
struct HttpRequest {
  std::string method;
  std::string target;  // the path as sent, still percent-encoded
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

// Hands a request's answer back; any thread may call it, once.
using HttpReply = std::function<void(HttpResponse)>;

// What the screen makes of a head: a refusal ends the exchange there and
// closes the connection; a head that passes and is trusted (it proves who
// sent it) keeps its connection open while idle for the normal time. Only a
// trusted head may come with a body.
struct Screening {
  std::optional<HttpResponse> refusal;
  bool trusted = false;
};

struct HttpRoutes {
  // Sees each request's head before its body is read; none lets the body be read.
  std::function<Screening(const HttpRequest& head)> screen;
  // Takes a whole request and answers it through `reply`, at once or later:
  // a connection waiting for its answer holds no thread.
  std::function<void(HttpRequest& request, HttpReply reply)> answer;
};

// HTTP/1.1 on 127.0.0.1 only, on GNU libmicrohttpd: one polling thread for
// every connection, as many of them as the file limit allows, a body only
// with Content-Length and up to `max_body` bytes, TCP_NODELAY. So that no
// local process can hold the connections or the memory from the page, a
// connection that has not sent a trusted head is closed a few seconds after
// its accept or once it is answered, whichever comes first, and reads no body;
// only a trusted connection is kept open while idle for long, and a share of
// the connections is kept for trusted ones. A head holding a NUL byte is refused.
class LoopbackHttp {
 public:
  // Binds 127.0.0.1:port (0: any free port) and starts serving; throws when it cannot.
  LoopbackHttp(int port, std::size_t max_body, HttpRoutes routes);
  // Closes every connection; an answer that comes later is dropped.
  ~LoopbackHttp();
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  int port() const { return port_; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  int port_ = 0;
};

}  // namespace lrv::host
