#include "lib/dispatch.h"

#include <exception>

#include "lib/command_table.h"

namespace lrv {

bool dispatch_command(host::CommandCall call) {
  const auto& table = command_table();
  auto it = table.find(call.name);
  if (it == table.end()) return false;
  host::Answer answer;
  try {
    answer = it->second(call);
  } catch (const std::exception& e) {
    answer = host::failure(e.what());
  }
  call.respond(std::move(answer));
  return true;
}

bool runs_at_once(std::string_view name) {
  return name == "cancel_recon" || name == "duka_cancel" || name == "duka_cancel_all";
}

}  // namespace lrv
