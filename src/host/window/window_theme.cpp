/*
 * Keeps GTK's dark preference in step with the theme the page shows. An injected script posts the
 * theme attributes of the root element as JSON text, once at load and again on changes; on_theme
 * parses the message and sets the preference by prefers_dark. The session's own preference is
 * saved once, before the script can overwrite it.
 */
#include "host/window/window_theme.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace lrv::host {

namespace {

// The script below spells this name out in messageHandlers.lrvTheme, so the two must change
// together.
constexpr const char* handler = "lrvTheme";

// The observer reports only later changes, hence the direct send() at the end. Nothing is posted
// while data-theme is missing or empty.
constexpr const char* theme_script = R"JS(
(function () {
  const post = window.webkit.messageHandlers.lrvTheme;
  const root = document.documentElement;
  const send = () => {
    const theme = root.getAttribute('data-theme');
    if (theme) post.postMessage(JSON.stringify({ theme, system: root.hasAttribute('data-theme-system') }));
  };
  new MutationObserver(send).observe(root, { attributes: true, attributeFilter: ['data-theme', 'data-theme-system'] });
  send();
})();
)JS";

struct ThemeState {
  bool session_dark = false;
};

void on_theme(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* state = static_cast<ThemeState*>(data);
  char* raw = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // With exceptions turned off, malformed text gives a discarded value, which is_object() then
  // rejects.
  nlohmann::json message = nlohmann::json::parse(raw ? raw : "", nullptr, false);
  g_free(raw);
  if (!message.is_object() || !message.contains("theme") || !message["theme"].is_string()) return;
  bool system = message.value("system", false);
  bool dark = prefers_dark(message["theme"].get<std::string>().c_str(), system, state->session_dark);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace

// The page's theme is ignored while it follows the system: "dark" with a light session gives
// false. Otherwise only "dark" gives true, so "light" and "classic" are both light.
bool prefers_dark(const char* theme, bool follows_system, bool session_dark) {
  if (follows_system) return session_dark;
  return std::strcmp(theme, "dark") == 0;
}

void follow_page_theme(WebKitUserContentManager* content) {
  auto* state = new ThemeState{};
  // This must be a gboolean, since g_object_get writes an int-sized value through the pointer.
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  state->session_dark = dark;
  // The connection owns the state and deletes it when the closure goes. Connecting before the
  // handler is registered leaves no gap in which a message could be lost.
  g_signal_connect_data(
      content, (std::string("script-message-received::") + handler).c_str(), G_CALLBACK(on_theme), state,
      [](gpointer data, GClosure*) { delete static_cast<ThemeState*>(data); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler(content, handler);
  WebKitUserScript* script =
      webkit_user_script_new(theme_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace lrv::host
