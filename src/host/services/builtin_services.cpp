/*
 * Builds the services for application identity and paths, and assembles the bridge that calls are
 * answered from. Each service is a name with a lambda that picks the operation by its text and
 * answers an unknown one with a failure. Assembly first lets the builder's services read the
 * context, then registers the built-in ones over them.
 */
#include "host/services/builtin_services.h"

#include "host/service_args.h"
#include "host/services/event_channels.h"
#include "host/services/resources.h"
#include "platform/known_folders.h"

namespace lrv::host {

namespace {

Answer resolve_directory(const nlohmann::json& args) {
  const auto* dir = args.is_object() && args.contains("directory") ? &args["directory"] : nullptr;
  if (!dir || !dir->is_string()) return failure("invalid args: directory must be a text");
  const std::string& name = dir->get_ref<const std::string&>();
  if (name == "Document") return success(platform::known_folder(platform::KnownFolder::documents));
  if (name == "Desktop") return success(platform::known_folder(platform::KnownFolder::desktop));
  if (name == "Download") return success(platform::known_folder(platform::KnownFolder::downloads));
  return failure("unknown directory: " + name);
}

// Joins the parts from left to right, adding a slash only where one is missing: "a", "b/", "c"
// give "a/b/c". Dot segments stay as they are, and no parts or only empty ones give an empty text.
Answer join(const nlohmann::json& args) {
  const auto* paths = args.is_object() && args.contains("paths") ? &args["paths"] : nullptr;
  if (!paths || !paths->is_array()) return failure("invalid args: paths must be an array of text");
  std::string out;
  for (const auto& part : *paths) {
    if (!part.is_string()) return failure("invalid args: paths must be an array of text");
    std::string p = part.get<std::string>();
    if (p.empty()) continue;
    // An absolute part discards what came before it: "/home", "/etc", "x" give "/etc/x".
    if (p.front() == '/' || out.empty()) {
      out = p.front() == '/' ? p : out + p;
    } else {
      if (out.back() != '/') out.push_back('/');
      out += p;
    }
  }
  return success(out);
}

}  // namespace

HostService make_app_service(const config::Identity& identity) {
  // The lambda holds its own copy of the identity, so the service doesn't depend on the caller's
  // object staying alive.
  return {"app",
          [identity](std::string_view op, const nlohmann::json&, const CallContext&) {
            if (op == "version") return success(identity.version);
            if (op == "name") return success(identity.product_name);
            return failure(not_supported("app", op));
          },
          {}};
}

HostService make_path_service() {
  return {"path",
          [](std::string_view op, const nlohmann::json& args, const CallContext&) {
            if (op == "resolve_directory") return resolve_directory(args);
            if (op == "join") return join(args);
            return failure(not_supported("path", op));
          },
          {}};
}

Bridge build_bridge(HostBuilder builder, const config::AppContext& context) {
  Bridge bridge{std::move(builder.services), std::move(builder.handler), context.grants};
  for (const HostService& s : bridge.services)
    if (s.setup) s.setup(context);
  // Registered last, so a built-in service replaces one of the same name from the builder, even
  // though that one's setup has already run.
  register_service(bridge.services, make_app_service(context.identity));
  register_service(bridge.services, make_path_service());
  register_service(bridge.services, make_resources_service());
  register_service(bridge.services, make_channel_service());
  return bridge;
}

}  // namespace lrv::host
