#pragma once

#include <map>
#include <string>
#include <vector>

namespace lrv::config {

// One allowed or denied address or path. Path patterns start with a folder
// variable ("$DOCUMENT", "$DESKTOP", "$DOWNLOAD"), alone or followed by "/**";
// URL patterns may name the cloud service's host as "$CLOUD_HOST".
struct ScopeEntry {
  enum class Kind { url, path };
  Kind kind;
  std::string pattern;
};

struct ScopeSet {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

// Who may call a command: the local packed page, from a window or webview
// whose label matches one of the glob patterns ("*" any text, "?" one character).
// No grant of this program admits a remote page.
struct CommandGrant {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  int scope = 0;  // number of the command scope, 0 for none
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// The resolved grants of the page: command key ("plugin:SERVICE|OP") to its
// grants, the numbered command scopes, and the services' global scopes.
struct Grants {
  GrantTable commands;
  std::map<int, ScopeSet> command_scopes;
  std::map<std::string, ScopeSet, std::less<>> global_scopes;
  GrantTable denied;
  bool app_commands_checked = false;
};

// The application's grants, constant for the life of the process.
const Grants& app_grants();

}  // namespace lrv::config
