#pragma once

#include <string>
#include <string_view>

#include "config/grants.h"
#include "host/answer.h"

namespace lrv::host {

struct GrantCheck {
  bool allowed = false;
  std::string error;
  config::ScopeSet scope;  // the joined command scopes plus the service's global scope
};

// Holds a call against the grants: "plugin:" names always, the application's
// own commands only from a page that is not the local packed page (or when
// the grants say so). A refusal carries "Command {} not allowed by ACL".
GrantCheck check_grants(const config::Grants& grants, std::string_view name, const CallContext& ctx);

// Glob match of a window or webview label: "*" any text, "?" one character.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace lrv::host
