#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lrv::host {

// The page's settings (the "lrv." entries of its local storage) kept in a file beside the
// program's home. A page served on another port has another origin, whose local storage starts
// empty; the kept settings bring it back to where the last run left it. They are the user's: only
// a call with the run's token gets them.

// Keeps the settings the page sent on `port`: a JSON object of texts whose names start with
// "lrv.". Replaces the file whole; answers why when the body is refused or cannot be kept.
std::optional<std::string> keep_page_settings(const std::string& file, int port, std::string_view body);

// The kept settings, an object of texts, when they were kept on another port than `port`; nothing
// when there is nothing to bring back.
std::optional<nlohmann::json> kept_page_settings(const std::string& file, int port);

}  // namespace lrv::host
