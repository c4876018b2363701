#include "config/grants.h"

#include <string_view>
#include <utility>

#include "config/host_default_grants.h"

namespace lrv::config {

namespace {

using Kind = ScopeEntry::Kind;

const std::vector<ScopeEntry> cloud_urls = {{Kind::url, "https://$CLOUD_HOST/*"},
                                            {Kind::url, "https://*.$CLOUD_HOST/*"}};
const std::vector<ScopeEntry> documents_and_below = {{Kind::path, "$DOCUMENT"}, {Kind::path, "$DOCUMENT/**"}};
const std::vector<ScopeEntry> below_documents = {{Kind::path, "$DOCUMENT/**"}};
const std::vector<ScopeEntry> readable_folders = {
    {Kind::path, "$DOCUMENT/**"}, {Kind::path, "$DESKTOP/**"}, {Kind::path, "$DOWNLOAD/**"}};

// Command scopes by number (index + 1); every scoped grant has one of its own.
const std::vector<std::vector<ScopeEntry>> command_scope_allows = {
    cloud_urls,           // 1 plugin:http|fetch
    cloud_urls,           // 2 plugin:http|fetch_send
    cloud_urls,           // 3 plugin:http|fetch_read_body
    cloud_urls,           // 4 plugin:http|fetch_cancel_body
    cloud_urls,           // 5 plugin:http|fetch_cancel
    documents_and_below,  // 6 plugin:fs|mkdir
    below_documents,      // 7 plugin:fs|write_text_file
    readable_folders,     // 8 plugin:fs|read_text_file
    below_documents,      // 9 plugin:fs|remove
    below_documents,      // 10 plugin:fs|exists
    documents_and_below,  // 11 plugin:opener|open_path
};

// Command key and the scope number of each of its grants (0: none), in grant order.
const std::vector<std::pair<std::string_view, std::vector<int>>> service_grants = {
    {"plugin:http|fetch", {1}},
    {"plugin:http|fetch_send", {2}},
    {"plugin:http|fetch_read_body", {3}},
    {"plugin:http|fetch_cancel_body", {4}},
    {"plugin:http|fetch_cancel", {5}},
    {"plugin:fs|mkdir", {0, 6}},
    {"plugin:fs|write_text_file", {7}},
    {"plugin:fs|read_text_file", {0, 0, 8}},
    {"plugin:fs|remove", {9}},
    {"plugin:fs|exists", {0, 10}},
    {"plugin:fs|read_dir", {0}},
    {"plugin:fs|read_file", {0}},
    {"plugin:fs|read_text_file_lines", {0}},
    {"plugin:fs|read_text_file_lines_next", {0}},
    {"plugin:fs|scope-app-index", {0}},
    {"plugin:fs|scope-app-recursive", {0}},
    {"plugin:opener|open_url", {0}},
    {"plugin:opener|open_path", {11}},
    {"plugin:opener|reveal_item_in_dir", {0}},
    {"plugin:dialog|open", {0}},
    {"plugin:dialog|save", {0}},
    {"plugin:dialog|message", {0}},
    // The yes/no box has a command of its own beside "message".
    {"plugin:dialog|confirm", {0}},
    {"plugin:sql|load", {0}},
    {"plugin:sql|select", {0}},
    {"plugin:sql|execute", {0}},
    {"plugin:sql|batch", {0}},
    {"plugin:sql|close", {0}},
    {"plugin:updater|check", {0}},
    {"plugin:updater|download", {0}},
    {"plugin:updater|install", {0}},
    {"plugin:updater|download_and_install", {0}},
    {"plugin:process|restart", {0}},
    {"plugin:process|exit", {0}},
    {"plugin:credentials|get", {0}},
    {"plugin:credentials|set", {0}},
    {"plugin:credentials|delete", {0}},
};

CommandGrant main_window_grant(int scope) { return {{"main"}, {}, scope}; }

Grants resolve_grants() {
  Grants g;
  for (std::size_t i = 0; i < command_scope_allows.size(); ++i)
    g.command_scopes[static_cast<int>(i) + 1] = ScopeSet{command_scope_allows[i], {}};
  for (const auto& [key, scopes] : service_grants)
    for (int scope : scopes) g.commands[std::string(key)].push_back(main_window_grant(scope));
  for (std::string_view key : host_default_commands())
    g.commands[std::string(key)].push_back(main_window_grant(0));
  g.global_scopes["fs"] = ScopeSet{};
  g.global_scopes["opener"] = ScopeSet{
      {{Kind::url, "mailto:*"}, {Kind::url, "tel:*"}, {Kind::url, "http://*"}, {Kind::url, "https://*"}}, {}};
  return g;
}

}  // namespace

const Grants& app_grants() {
  static const Grants grants = resolve_grants();
  return grants;
}

}  // namespace lrv::config
