/*
 * Reads typed values out of a service call's JSON arguments through one shared lookup, so a
 * missing key, a wrong type or arguments that aren't an object give an empty result instead of an
 * exception.
 */
#include "host/service_args.h"

namespace lrv::host {

namespace {
// The pointer goes into args and holds only while args lives unchanged.
const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> text_arg(const nlohmann::json& args, std::string_view key) {
  const auto* v = member(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> bool_arg(const nlohmann::json& args, std::string_view key) {
  const auto* v = member(args, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::uint32_t> rid_arg(const nlohmann::json& args) {
  const auto* v = member(args, "rid");
  // An unsigned value above the signed 64-bit range turns negative in get and is refused too. So
  // 4294967295 passes, while 4294967296, -1 and 1.0 give nullopt.
  if (!v || !v->is_number_integer() || v->get<std::int64_t>() < 0 || v->get<std::int64_t>() > UINT32_MAX)
    return std::nullopt;
  return static_cast<std::uint32_t>(v->get<std::int64_t>());
}

const nlohmann::json& object_arg(const nlohmann::json& args, std::string_view key) {
  // Static because the function returns a reference: the fallback must outlive the call.
  static const nlohmann::json empty = nlohmann::json::object();
  const auto* v = member(args, key);
  return v && v->is_object() ? *v : empty;
}

std::string not_supported(std::string_view service, std::string_view op) {
  return "Command plugin:" + std::string(service) + "|" + std::string(op) + " is not supported by this host";
}

}  // namespace lrv::host
