#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/answer.h"
#include "host/call_lanes.h"
#include "host/service_registry.h"

namespace lrv::host {

// One application command as the host hands it to the command handler.
struct CommandCall {
  std::string name;
  nlohmann::json args;
  bool bytes_payload = false;
  std::function<void(Answer)> respond;
  // When the transport took the call (CallContext::received).
  std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now();
};

// Answers the call and returns true, or returns false for an unknown name.
using CommandHandler = std::function<bool(CommandCall)>;

// What the program gives the host before it is built.
struct HostBuilder {
  ServiceRegistry services;
  CommandHandler handler = [](CommandCall) { return false; };
  // The lane of each command (see call_queue.h); by default the command lane.
  CommandLanes command_lanes = [](std::string_view) { return Lane::command; };
};

struct Bridge {
  ServiceRegistry services;
  CommandHandler handler;
  const config::Grants* grants = &config::app_grants();
};

// Every call is first held against the grants; then "plugin:SERVICE|OP" names
// go to that service (with the scope the grants admit), every other name to the
// handler, which takes the arguments over. A failure's text is one line.
Answer bridge_call(const Bridge& bridge, const std::string& name, nlohmann::json args,
                   const CallContext& ctx);

// Splits "plugin:SERVICE|OP"; false for any other name.
bool split_plugin_name(std::string_view name, std::string_view& service, std::string_view& op);

}  // namespace lrv::host
