#include "host/services/event_channels.h"

#include "host/service_args.h"

namespace lrv::host {

void EventChannels::push(std::uint64_t channel, nlohmann::json event) {
  std::lock_guard lock(mutex_);
  queued_[channel].push_back(std::move(event));
}

nlohmann::json EventChannels::take(std::uint64_t channel) {
  std::vector<nlohmann::json> events;
  {
    std::lock_guard lock(mutex_);
    auto it = queued_.find(channel);
    if (it != queued_.end()) {
      events = std::move(it->second);
      queued_.erase(it);
    }
  }
  nlohmann::json out = nlohmann::json::array();
  for (nlohmann::json& e : events) out.push_back(std::move(e));
  return out;
}

std::shared_ptr<EventChannels> shared_channels() {
  static const auto channels = std::make_shared<EventChannels>();
  return channels;
}

std::optional<std::uint64_t> channel_arg(const nlohmann::json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("channel");
  if (it == args.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
  return it->get<std::uint64_t>();
}

HostService make_channel_service(std::shared_ptr<EventChannels> channels) {
  return {"channel",
          [channels](std::string_view op, const nlohmann::json& args, const CallContext&) {
            if (op != "take") return failure(not_supported("channel", op));
            auto channel = channel_arg(args);
            if (!channel) return failure("invalid args: channel must be a whole number of 0 or more");
            return success(channels->take(*channel));
          },
          {}};
}

}  // namespace lrv::host
