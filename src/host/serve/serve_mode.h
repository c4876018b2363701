#pragma once

#include <memory>
#include <string>

#include "config/app_context.h"
#include "host/call_queue.h"

namespace lrv::host {

// The packed page and the bridge over HTTP on 127.0.0.1 only. Every call
// needs the run's token; Host and Origin must name this server.
class ServeMode {
 public:
  // Binds 127.0.0.1:port (0: any free port) and serves at once; throws when it cannot. With a
  // `settings_file`, the page's settings are kept there and brought back on another port.
  ServeMode(CallQueue& queue, const config::AppContext& context, int port, std::string settings_file = {});
  // Closes every connection; a call still running answers no one.
  ~ServeMode();
  ServeMode(const ServeMode&) = delete;
  ServeMode& operator=(const ServeMode&) = delete;

  int port() const;
  const std::string& token() const;
  // "http://127.0.0.1:PORT/#token=HEX"
  std::string address() const;

  // Waits until stop(), which may also come before listen(): that then returns at once.
  void listen();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lrv::host
