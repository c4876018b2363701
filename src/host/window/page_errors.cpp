/*
 * Carries errors from the page to standard error. An injected script posts the text of each one to
 * a named message handler, whose signal callback flattens and shortens it before printing. The
 * script still calls the original console.error after posting.
 */
#include "host/window/page_errors.h"

#include <cstdio>

namespace lrv::host {

namespace {

// The script spells this name out too, so both must change together.
constexpr const char* handler = "lrvPageError";
// Counted in bytes, so text outside ASCII reaches the limit with fewer characters.
constexpr std::size_t longest = 2000;

constexpr const char* error_script = R"JS(
(function () {
  const post = window.webkit.messageHandlers.lrvPageError;
  const text = (v) => {
    if (v instanceof Error) return String(v) + (v.stack ? ' @ ' + v.stack : '');
    try { return typeof v === 'string' ? v : JSON.stringify(v); } catch (e) { return String(v); }
  };
  window.addEventListener('error', (e) => post.postMessage(text(e.error ?? e.message)));
  window.addEventListener('unhandledrejection', (e) => post.postMessage('unhandled rejection: ' + text(e.reason)));
  const logError = console.error.bind(console);
  console.error = (...args) => {
    post.postMessage(args.map(text).join(' '));
    logError(...args);
  };
})();
)JS";

void on_page_error(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* raw = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::string line = page_error_line(raw ? raw : "");
  g_free(raw);
  std::fprintf(stderr, "lrv: %s\n", line.c_str());
}

}  // namespace

// Line breaks become spaces so that one error takes one log line: "a\nb" gives "page error: a b".
std::string page_error_line(std::string_view text) {
  std::string line = "page error: ";
  for (char c : text.substr(0, longest)) line += (c == '\n' || c == '\r') ? ' ' : c;
  if (text.size() > longest) line += "…";
  return line;
}

void forward_page_errors(WebKitUserContentManager* content) {
  // Connected before the handler is registered, so no message can arrive without a listener.
  g_signal_connect(content, (std::string("script-message-received::") + handler).c_str(),
                   G_CALLBACK(on_page_error), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, handler);
  WebKitUserScript* script =
      webkit_user_script_new(error_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // The manager takes its own reference, so the local one is released; injection at document start
  // puts the listeners in place before the page's own scripts run.
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace lrv::host
