/*
 * Joins a shared prelude and a service's script into one function that is called at once, so their
 * variables stay off the page's global scope.
 */
#include "host/window/page_script.h"

namespace lrv::host {

namespace {

// The transport is chosen when the script starts, by whether the window's bridge exists. Both
// transports end in settle, which returns `value` or throws `error`.
constexpr std::string_view prelude = R"JS(
  var postToWindow = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lrv;
  var serveFetch = window.fetch ? window.fetch.bind(window) : null;
  function settle(reply) {
    if (reply.ok) return reply.value;
    throw reply.error;
  }
  function hostCall(name, args) {
    if (postToWindow) {
      return postToWindow.postMessage(JSON.stringify({ name: name, args: args })).then(function (text) {
        return settle(JSON.parse(text));
      });
    }
    var match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
    var token = match ? match[1] : sessionStorage.getItem('lrv.serve.token');
    return serveFetch('/ipc/' + encodeURIComponent(name), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': token || '' },
      body: JSON.stringify(args),
    }).then(function (response) {
      if (!response.ok) throw 'the host refused the call (' + response.status + ')';
      return response.json();
    }).then(settle);
  }
)JS";

}  // namespace

// The prelude comes first because its variables must be assigned before the body may call
// hostCall; 'use strict' works only as the function's first statement.
std::string page_script(std::string_view body) {
  std::string out = "(function () {\n  'use strict';";
  out += prelude;
  out += body;
  out += "})();\n";
  return out;
}

}  // namespace lrv::host
