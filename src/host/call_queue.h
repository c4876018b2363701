#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "host/bridge.h"

namespace lrv::host {

// Runs the bridge's calls one after another on one command thread, so that
// no transport thread (the GTK main loop above all) waits for a command.
class CallQueue {
 public:
  CallQueue(Bridge bridge, std::function<bool(std::string_view)> runs_at_once);
  ~CallQueue();
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  // `done` runs on the command thread (or on the caller's, for calls answered at once).
  void submit(std::string name, nlohmann::json args, CallContext ctx, std::function<void(Answer)> done);

  const Bridge& bridge() const { return bridge_; }

 private:
  void loop();

  Bridge bridge_;
  std::function<bool(std::string_view)> runs_at_once_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace lrv::host
