/*
 * Lets the page hand an address or a folder to the system's default handler once the call's scope
 * admits it. The injected click script turns links that would leave the page into open_url calls,
 * which go through the same check as direct ones. Refused calls return before the OpenWithSystem
 * function runs; otherwise its error text, if there is one, becomes the failure. The default
 * function starts xdg-open and collects the ended process on a thread of its own.
 */
#include "host/window/opener_service.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "host/scopes.h"
#include "host/service_args.h"
#include "host/window/page_script.h"

// POSIX leaves this declaration to the program; it is passed on so that xdg-open inherits the
// environment.
extern char** environ;

namespace lrv::host {

namespace {

// A click that no handler cancelled, with the main button and without Meta
// or Alt, on a link that opens a new window (or with Ctrl or Shift held) to
// an http:, https:, mailto: or tel: address goes to the system's handler.
constexpr std::string_view link_interception = R"JS(
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath ? event.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.tagName && node.tagName.toLowerCase() === 'a' && typeof node.href === 'string') {
        link = node;
        break;
      }
    }
    if (!link || !link.getAttribute('href')) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(link.href, location.href);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    hostCall('plugin:opener|open_url', { url: url.href }).catch(function (error) {
      console.error('opening ' + url.href + ' failed: ' + error);
    });
  });
)JS";

// The result is both the test for a named program and the tail of the refusal text. Even an empty
// "with" gives " with ", which is not empty and so refuses the call.
std::string with_suffix(const nlohmann::json& args) {
  auto with = text_arg(args, "with");
  return with ? " with " + *with : std::string();
}

Answer open_url(const nlohmann::json& args, const CallContext& ctx, const OpenWithSystem& open) {
  auto url = text_arg(args, "url");
  if (!url) return failure("invalid args: url must be a text");
  std::string with = with_suffix(args);
  if (!with.empty() || !url_allowed(ctx.scope, *url))
    return failure("Not allowed to open url " + *url + with);
  std::string error = open(*url);
  if (!error.empty()) return failure(error);
  return success(nullptr);
}

// Folders only: a file handed to its default program would run it.
Answer open_path(const nlohmann::json& args, const CallContext& ctx, const OpenWithSystem& open) {
  auto given = text_arg(args, "path");
  if (!given) return failure("invalid args: path must be a text");
  std::string with = with_suffix(args);
  // The resolved path is the one tested and opened, not the text the page sent. A missing folder
  // gets the same refusal as one outside the scope.
  auto path = with.empty() ? admit_path(ctx.scope, *given) : std::nullopt;
  struct stat st {};
  if (!path || stat(path->resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return failure("Not allowed to open path " + *given + with);
  std::string error = open(path->resolved);
  if (!error.empty()) return failure(error);
  return success(nullptr);
}

}  // namespace

std::string open_with_xdg_open(const std::string& target) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, so strerror takes `err`.
  int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (err != 0) return "cannot start xdg-open: " + std::string(std::strerror(err));
  // An ended child stays a zombie until it is waited for; the detached thread does that without
  // holding up the caller. The exit status is dropped, so an empty answer means started, not
  // opened.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

HostService make_opener_service(OpenWithSystem open) {
  return {"opener",
          [open](std::string_view op, const nlohmann::json& args, const CallContext& ctx) {
            if (op == "open_url") return open_url(args, ctx, open);
            if (op == "open_path") return open_path(args, ctx, open);
            return failure(not_supported("opener", op));
          },
          page_script(link_interception)};
}

}  // namespace lrv::host
