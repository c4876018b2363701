#include "host/call_lanes.h"

#include "host/bridge.h"

namespace lrv::host {

namespace {

// Calls that wait on a remote server: the HTTP service's sending and body
// reading, and the updater's check and downloads.
bool waits_on_network(std::string_view service, std::string_view op) {
  if (service == "http") return op == "fetch_send" || op == "fetch_read_body";
  if (service == "updater") return op == "check" || op == "download" || op == "download_and_install";
  return false;
}

}  // namespace

Lane lane_of_call(std::string_view name, const CommandLanes& command_lanes) {
  std::string_view service, op;
  if (!split_plugin_name(name, service, op)) return command_lanes(name);
  if (service == "sql") return op == "select" ? Lane::sql_read : Lane::sql;
  if (waits_on_network(service, op)) return Lane::network;
  // The updater's event collector hands out what is queued so far, while a download runs.
  if (service == "channel" && op == "take") return Lane::at_once;
  return Lane::command;
}

}  // namespace lrv::host
