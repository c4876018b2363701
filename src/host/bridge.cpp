#include "host/bridge.h"

#include "host/grants_check.h"
#include "host/wire_text.h"

namespace lrv::host {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

std::string fill(std::string_view templ, std::string_view value) {
  std::string out(templ);
  out.replace(out.find("{}"), 2, value);
  return out;
}

}  // namespace

bool split_plugin_name(std::string_view name, std::string_view& service, std::string_view& op) {
  if (!name.starts_with(plugin_prefix)) return false;
  std::string_view rest = name.substr(plugin_prefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  service = rest.substr(0, bar);
  op = rest.substr(bar + 1);
  return true;
}

namespace {

Answer route(const Bridge& bridge, const std::string& name, nlohmann::json args, const CallContext& ctx) {
  GrantCheck permit = check_grants(*bridge.grants, name, ctx);
  if (!permit.allowed) return failure(permit.error);
  std::string_view service_name, op;
  if (split_plugin_name(name, service_name, op)) {
    const HostService* service = find_service(bridge.services, service_name);
    if (!service) return failure(fill("Command {} is not supported by this host", name));
    CallContext scoped = ctx;
    scoped.scope = std::move(permit.scope);
    return service->call(op, args, scoped);
  }
  Answer answer = failure("no answer");
  bool answered = false;
  CommandCall call{name, std::move(args), false,
                   [&](Answer a) {
                     answer = std::move(a);
                     answered = true;
                   },
                   ctx.received};
  if (!bridge.handler(std::move(call))) return failure(fill("Command {} not found", name));
  if (!answered) return failure(fill("Command {} gave no answer", name));
  return answer;
}

}  // namespace

Answer bridge_call(const Bridge& bridge, const std::string& name, nlohmann::json args,
                   const CallContext& ctx) {
  Answer answer = route(bridge, name, std::move(args), ctx);
  if (!answer.ok) answer.error = one_line(answer.error);
  return answer;
}

}  // namespace lrv::host
