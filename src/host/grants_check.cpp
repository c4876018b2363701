/*
 * Decides whether one call may run, and with which scope, by matching its name, window and page
 * against the grant tables. A matching denial is looked up before the grants, so it wins over
 * them. Scopes of the grants that match are then copied into one set, so the tables themselves
 * stay unchanged.
 */
#include "host/grants_check.h"

#include <algorithm>

namespace lrv::host {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bool grant_matches(const config::CommandGrant& grant, const CallContext& ctx) {
  // Every grant admits only the local packed page; the window's one webview
  // carries the window's label.
  if (!ctx.local_page) return false;
  auto matches = [&](const std::string& p) { return label_matches(p, ctx.window); };
  return std::any_of(grant.windows.begin(), grant.windows.end(), matches) ||
         std::any_of(grant.webviews.begin(), grant.webviews.end(), matches);
}

bool any_grant(const config::GrantTable& table, std::string_view name, const CallContext& ctx) {
  auto it = table.find(name);
  if (it == table.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const config::CommandGrant& g) { return grant_matches(g, ctx); });
}

void join(config::ScopeSet& into, const config::ScopeSet& from) {
  into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
  into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

}  // namespace

// Greedy match that keeps only the latest star to fall back on. With "a*c" and "abcc", the star
// first takes nothing, then "b", then "bc", and the last "c" ends both texts.
bool label_matches(std::string_view pattern, std::string_view label) {
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

GrantCheck check_grants(const config::Grants& grants, std::string_view name, const CallContext& ctx) {
  // The page collects what the host queued for it on a channel without a grant.
  if (name == "plugin:channel|take") return GrantCheck{true, {}, {}};
  bool plugin = name.starts_with(plugin_prefix);
  // Such a call passes with an empty scope, and neither table is read for it.
  if (!plugin && ctx.local_page && !grants.app_commands_checked) return GrantCheck{true, {}, {}};
  GrantCheck refused{false, "Command " + std::string(name) + " not allowed by ACL", {}};
  if (any_grant(grants.denied, name, ctx)) return refused;
  auto it = grants.commands.find(name);
  if (it == grants.commands.end()) return refused;
  GrantCheck check{true, {}, {}};
  bool granted = false;
  for (const config::CommandGrant& grant : it->second) {
    // A grant for another window or page adds nothing to the scope.
    if (!grant_matches(grant, ctx)) continue;
    granted = true;
    // Scope 0 means the grant brings no scope of its own; the call still counts as granted.
    if (grant.scope == 0) continue;
    if (auto s = grants.command_scopes.find(grant.scope); s != grants.command_scopes.end())
      join(check.scope, s->second);
  }
  if (!granted) return refused;
  if (plugin) {
    std::string_view service = name.substr(plugin_prefix.size());
    // "plugin:http|fetch" gives "http"; without a "|" the whole rest is the service.
    service = service.substr(0, service.find('|'));
    if (auto g = grants.global_scopes.find(service); g != grants.global_scopes.end())
      join(check.scope, g->second);
  }
  return check;
}

}  // namespace lrv::host
