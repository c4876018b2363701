#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "config/grants.h"

namespace lrv::host {

// The outcome of one call: a JSON value, or one line of error text.
struct Answer {
  bool ok = true;
  nlohmann::json value;
  std::string error;
  // When not empty: the value as compact JSON text written by the command
  // handler (records keep their field order); the transports send it as is.
  std::string value_text;
};

inline Answer success(nlohmann::json value) { return Answer{true, std::move(value), {}, {}}; }
inline Answer failure(std::string text) { return Answer{false, nullptr, std::move(text), {}}; }

// Who makes a call: the window label and whether the page is our own packed page.
// `scope` is what the grants admit for this call (filled in by the grant check).
// `received` is when the transport took the call, before it waited in any lane.
struct CallContext {
  std::string window = "main";
  bool local_page = true;
  config::ScopeSet scope;
  std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now();
};

}  // namespace lrv::host
