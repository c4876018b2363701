#include "host/call_queue.h"

#include "platform/debug_log.h"

namespace lrv::host {

CallQueue::CallQueue(Bridge bridge, std::function<bool(std::string_view)> runs_at_once)
    : bridge_(std::move(bridge)), runs_at_once_(std::move(runs_at_once)), worker_([this] { loop(); }) {}

CallQueue::~CallQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void CallQueue::submit(std::string name, nlohmann::json args, CallContext ctx,
                       std::function<void(Answer)> done) {
  // Only a call's name and outcome are logged, never its arguments or answer, which may hold secrets.
  if (platform::debug_logging()) {
    done = [name, done = std::move(done)](Answer a) {
      platform::debug_log("call " + name + (a.ok ? " ok" : " failed"));
      done(std::move(a));
    };
  }
  if (runs_at_once_(name)) {
    done(bridge_call(bridge_, name, args, ctx));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back([this, name = std::move(name), args = std::move(args), ctx = std::move(ctx),
                      done = std::move(done)] { done(bridge_call(bridge_, name, args, ctx)); });
  }
  wake_.notify_one();
}

void CallQueue::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace lrv::host
