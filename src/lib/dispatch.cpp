#include "lib/dispatch.h"

#include "lib/command_table.h"

namespace lrv {

bool dispatch_command(host::CommandCall call) {
  const auto& table = command_table();
  auto it = table.find(call.name);
  if (it == table.end()) return false;
  call.respond(it->second(call));
  return true;
}

bool runs_at_once(std::string_view name) {
  return name == "cancel_recon" || name == "duka_cancel" || name == "duka_cancel_all";
}

}  // namespace lrv
