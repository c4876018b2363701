#include "host/call_queue.h"

#include "platform/debug_log.h"

namespace lrv::host {

CallQueue::CallQueue(Bridge bridge, CommandLanes command_lanes)
    : bridge_(std::move(bridge)), command_lanes_(std::move(command_lanes)) {}

LaneThreads& CallQueue::threads_of(Lane lane) {
  switch (lane) {
    case Lane::sql:
      return sql_;
    case Lane::sql_read:
      return sql_read_;
    case Lane::long_work:
      return long_work_;
    case Lane::network:
      return network_;
    case Lane::at_once:
    case Lane::command:
      break;
  }
  return command_;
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
  Lane lane = lane_of_call(name, command_lanes_);
  if (lane == Lane::at_once) {
    done(bridge_call(bridge_, name, std::move(args), ctx));
    return;
  }
  threads_of(lane).post(
      [this, name = std::move(name), args = std::move(args), ctx = std::move(ctx),
       done = std::move(done)]() mutable { done(bridge_call(bridge_, name, std::move(args), ctx)); });
}

}  // namespace lrv::host
