#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "host/service_registry.h"

namespace lrv::host {

// Events the host queues for the page, by a channel number the page picks;
// the page collects them with "plugin:channel|take".
class EventChannels {
 public:
  void push(std::uint64_t channel, nlohmann::json event);
  // The events queued so far, oldest first, as an array; the channel is emptied.
  nlohmann::json take(std::uint64_t channel);

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, std::vector<nlohmann::json>> queued_;
};

// The channels that the updater and the "channel" service share.
std::shared_ptr<EventChannels> shared_channels();

// The channel number in args["channel"]: a whole number of 0 or more.
std::optional<std::uint64_t> channel_arg(const nlohmann::json& args);

// "channel": take {channel} answers the events queued so far, at once. It needs no grant.
HostService make_channel_service(std::shared_ptr<EventChannels> channels = shared_channels());

}  // namespace lrv::host
