#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lrv::host {

// Reads of the services' JSON arguments; nullopt when the key is missing,
// null or of another type.
std::optional<std::string> text_arg(const nlohmann::json& args, std::string_view key);
std::optional<bool> bool_arg(const nlohmann::json& args, std::string_view key);
std::optional<std::uint32_t> rid_arg(const nlohmann::json& args);
// args[key] when it is an object, else an empty object.
const nlohmann::json& object_arg(const nlohmann::json& args, std::string_view key);

std::string not_supported(std::string_view service, std::string_view op);

}  // namespace lrv::host
