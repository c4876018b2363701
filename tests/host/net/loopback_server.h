#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace lrv::testing {

// An httplib server on 127.0.0.1 (any free port) that runs until the object goes.
class LoopbackServer {
 public:
  LoopbackServer() : port_(server.bind_to_any_port("127.0.0.1")) {}
  void start() {
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

  httplib::Server server;

 private:
  int port_;
  std::thread thread_;
};

}  // namespace lrv::testing
