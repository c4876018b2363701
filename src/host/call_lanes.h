#pragma once

#include <functional>
#include <string_view>

namespace lrv::host {

// The thread on which a call runs (see call_queue.h).
enum class Lane {
  at_once,    // on the thread that received the call, before anything queued
  command,    // the command thread: short commands and most host services, in order
  sql,        // the SQL thread: every "plugin:sql|*" call but select, in order
  sql_read,   // the SQL reading threads: every "plugin:sql|select", beside one another
  long_work,  // the long-work thread: commands that can run for seconds, in order
  network,    // a worker of the network pool: calls that wait on a remote server; no order among them
};

// The lane of a native command, by name; names it does not know go to the command lane.
using CommandLanes = std::function<Lane(std::string_view name)>;

// The lane of one call: "plugin:SERVICE|OP" names by service and operation,
// every other name as `command_lanes` says.
Lane lane_of_call(std::string_view name, const CommandLanes& command_lanes);

}  // namespace lrv::host
