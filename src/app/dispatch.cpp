#include "app/dispatch.h"

#include <exception>

#include "app/command_table.h"

namespace lrv {

bool dispatch_command(host::CommandCall call) {
  const auto& table = command_table();
  auto it = table.find(call.name);
  if (it == table.end()) return false;
  host::Answer answer;
  try {
    answer = it->second.run(call);
  } catch (const std::exception& e) {
    answer = host::failure(e.what());
  }
  call.respond(std::move(answer));
  return true;
}

host::Lane command_lane(std::string_view name) {
  const auto& table = command_table();
  auto it = table.find(name);
  return it == table.end() ? host::Lane::command : it->second.lane;
}

}  // namespace lrv
