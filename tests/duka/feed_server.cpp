#include "feed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace lrv::duka::testing {

namespace {

constexpr const char* feed_root = "/datafeed";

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

}  // namespace

Reply status_reply(int status) { return Reply{status, {}, Reply::Action::respond, 0}; }

Reply body_reply(const std::vector<unsigned char>& body) {
  return Reply{200, std::string(body.begin(), body.end()), Reply::Action::respond, 0};
}

FeedServer::FeedServer() {
  server_.new_task_queue = [] { return new httplib::ThreadPool(48); };
  server_.set_keep_alive_max_count(100000);
  // Without it a reply written in two parts waits for the client's delayed acknowledgement.
  server_.set_tcp_nodelay(true);
  int listening = -1;
  server_.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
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
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_.stop();
  thread_.join();
}

std::string FeedServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + feed_root; }

void FeedServer::script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard hold(lock_);
  scripts_[path] = std::move(replies);
  served_[path] = 0;
}

void FeedServer::fallback(std::function<Reply(const std::string&)> reply) {
  std::lock_guard hold(lock_);
  fallback_ = std::move(reply);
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

std::size_t FeedServer::connections() const {
  std::lock_guard hold(lock_);
  return peers_.size();
}

void FeedServer::wait_for_stop() {
  std::unique_lock hold(lock_);
  stopping_cv_.wait_for(hold, std::chrono::seconds(20), [this] { return stopping_; });
}

void FeedServer::answer(const httplib::Request& req, httplib::Response& res) {
  std::string path = req.path;
  if (path.rfind(feed_root, 0) == 0) path = path.substr(std::string(feed_root).size());
  Reply reply = status_reply(404);
  std::function<Reply(const std::string&)> fallback;
  {
    std::lock_guard hold(lock_);
    log_.push_back(path);
    user_agent_ = req.get_header_value("User-Agent");
    peers_.emplace(req.remote_addr, req.remote_port);
    if (auto it = scripts_.find(path); it != scripts_.end() && !it->second.empty()) {
      std::size_t& n = served_[path];
      reply = it->second[std::min(n, it->second.size() - 1)];
      ++n;
    } else {
      fallback = fallback_;
    }
  }
  if (fallback) reply = fallback(path);
  if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
  switch (reply.action) {
    case Reply::Action::respond:
      res.status = reply.status;
      res.set_content(reply.body, "application/octet-stream");
      return;
    case Reply::Action::hang:
      wait_for_stop();
      res.status = 503;
      return;
    case Reply::Action::stall_body:
    case Reply::Action::cut_body: {
      const bool stall = reply.action == Reply::Action::stall_body;
      const std::string body = reply.body.empty() ? std::string(64, 'x') : reply.body;
      res.status = 200;
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, body, stall](size_t offset, size_t, httplib::DataSink& sink) {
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

DroppingListener::DroppingListener() {
  socket_ = bind_loopback(port_);
  ::listen(socket_, 64);
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      pollfd p{socket_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept(socket_, nullptr, nullptr);
      if (conn < 0) continue;
      ++accepted_;
      ::close(conn);
    }
  });
}

DroppingListener::~DroppingListener() {
  stop_.store(true);
  thread_.join();
  ::close(socket_);
}

std::string DroppingListener::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + feed_root;
}

std::string closed_port_url() {
  int port = 0;
  const int fd = bind_loopback(port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + feed_root;
}

}  // namespace lrv::duka::testing
