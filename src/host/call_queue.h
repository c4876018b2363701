#pragma once

#include <functional>
#include <string>

#include "host/bridge.h"
#include "host/call_lanes.h"
#include "host/lane_threads.h"

namespace lrv::host {

// Runs the bridge's calls in lanes, so that no call waits behind unrelated
// long work and no transport thread (the GTK main loop above all) waits for a call:
//   - SQL lane, one thread: every "plugin:sql|*" call but select, in order among themselves.
//   - SQL reading lane, a few threads: every "plugin:sql|select", each on a reading connection
//     of its own beside the writes and the other reads, so they end in any order: a read sees
//     every write answered before it was sent.
//   - Long-work lane, one thread: the native commands the command table marks
//     as long work (reconstructions, component series, M1 preparation,
//     compiling and terminal-starting commands, cache check, clearing, CSV
//     export, scans), in order.
//   - Command lane, one thread: every other native command and host service
//     (fs, path, app, opener, resources, credentials, process, http's fetch and
//     cancels, dialogs), in order. A dialog runs on the GTK main thread while
//     this lane waits for its answer.
//   - Network pool, a few threads that grow in number while every one is busy,
//     up to a bound: "plugin:http|fetch_send", "fetch_read_body",
//     "plugin:updater|check", "download" and "download_and_install", and the
//     commands the table marks so ("duka_first_quote"), each answered when
//     done, in no particular order. Each of these calls ends within a limit of its own.
//   - At once, on the receiving thread: commands the table marks so ("cancel_recon",
//     "duka_cancel", "duka_cancel_all", "duka_first_quote_cancel") and "plugin:channel|take".
// Order holds only within a lane: a call waits for nothing in another lane.
class CallQueue {
 public:
  static constexpr std::size_t network_workers = 4;
  static constexpr std::size_t max_network_workers = 16;
  // as many as the SQL service's reading connections
  static constexpr std::size_t sql_read_workers = 3;

  CallQueue(Bridge bridge, CommandLanes command_lanes);
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  // `done` runs on the lane's thread (or on the caller's, for calls answered at once).
  void submit(std::string name, nlohmann::json args, CallContext ctx, std::function<void(Answer)> done);

  const Bridge& bridge() const { return bridge_; }

 private:
  LaneThreads& threads_of(Lane lane);

  Bridge bridge_;
  CommandLanes command_lanes_;
  // Declared after the bridge, so their threads end before it goes.
  LaneThreads command_{1, "lrv-command"};
  LaneThreads sql_{1, "lrv-sql"};
  LaneThreads sql_read_{sql_read_workers, "lrv-sql-read"};
  LaneThreads long_work_{1, "lrv-long-work"};
  LaneThreads network_{network_workers, "lrv-network", max_network_workers};
};

}  // namespace lrv::host
