/*
 * Opens the GTK window with a WebKit view on the packed page and runs the main loop until the
 * window is destroyed. Page files are answered by a handler for the program's own URI scheme.
 * Calls from the page arrive as bridge messages, go to the CallQueue and return to the page
 * through an idle callback on the main loop. Signal handlers share a WindowState on run_window's
 * stack, and others hold navigation to the page and prepare printing.
 */
#include "host/window/window.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <stdexcept>
#include <vector>

#include "host/serve/page_policy.h"
#include "host/window/page_errors.h"
#include "host/window/print_file.h"
#include "host/window/web_language.h"
#include "host/window/window_test_hooks.h"
#include "host/window/window_theme.h"
#include "host/wire_text.h"
#include "platform/known_folders.h"

namespace lrv::host {

namespace {

constexpr const char* scheme = "lrv";
constexpr const char* page_origin = "lrv://localhost";

// Both pointers are borrowed. The handlers receive this struct's address, so it has to last as
// long as the main loop runs.
struct WindowState {
  CallQueue* queue;
  const config::AppContext* context;
};

bool is_page_uri(const char* uri) {
  std::string_view u = uri ? uri : "";
  return u == page_origin || u.starts_with(std::string(page_origin) + "/");
}

// Each path through here finishes the request once, with an error or with a response.
void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (!is_page_uri(webkit_uri_scheme_request_get_uri(request))) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a page address");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto file =
      config::resolve_page_request(state->context->page_files, webkit_uri_scheme_request_get_path(request));
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = file->bytes.size();
  // g_bytes_new copies the data, so the stream does not depend on `file`, which ends with this
  // function.
  GBytes* bytes = g_bytes_new(file->bytes.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  std::string type(config::content_type_for(file->key));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(page_security_policy).c_str());
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", page_origin);
  // The response takes over `headers`, which is why they are not released below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Holds one reference to the reply and one to the script context from the message's arrival until
// deliver_reply releases them and deletes the struct.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::string text;
};

// Must run on the main loop's thread and once per PendingReply. G_SOURCE_REMOVE takes the idle
// source away; a second run would use deleted memory.
gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  JSCValue* value = jsc_value_new_string(pending->js, pending->text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->js);
  delete pending;
  return G_SOURCE_REMOVE;
}

// The page posts {"name": ..., "args": ...} as JSON text; the answer goes back
// as JSON text once the call's lane has it.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  char* raw = jsc_value_to_string(value);
  std::string_view text = raw ? raw : "";
  std::optional<std::string> refusal = depth_refusal(text);
  // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
  // below instead of throwing through GLib's C frames.
  nlohmann::json message = refusal ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
  // `text` points into `raw`, so it is freed only after parsing; `message` holds its own copies.
  g_free(raw);
  auto* pending = new PendingReply{
      webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), {}};
  if (!refusal && (!message.is_object() || !message.contains("name") || !message["name"].is_string()))
    refusal = "malformed bridge message";
  if (refusal) {
    pending->text = answer_text(failure(*refusal));
    // This handler already runs on the main loop's thread, so a refusal is delivered directly.
    deliver_reply(pending);
    return TRUE;
  }
  // A call without "args" is submitted with an empty object.
  nlohmann::json args = message.contains("args") ? std::move(message["args"]) : nlohmann::json::object();
  state->queue->submit(message["name"].get<std::string>(), std::move(args), CallContext{},
                       [pending](Answer a) {
                         pending->text = answer_text(std::move(a));
                         // g_idle_add may be called from any thread, so the WebKit objects are
                         // used on the main loop whichever thread the answer comes from.
                         g_idle_add(deliver_reply, pending);
                       });
  return TRUE;
}

// The window stays on the packed page: other addresses and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // FALSE leaves responses to WebKit's default. It must come before the cast below, since a
  // response decision is not a navigation decision.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request =
      webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav));
  // Both tests are needed: a new window is refused even for a page address, and a navigation is
  // refused for any other address.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      is_page_uri(webkit_uri_request_get_uri(request))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// A click hides the tooltip shown: after it the page may show another section under the
// pointer, and WebKit brings a tooltip back only when the pointer reaches another title.
gboolean hide_tooltip_on_click(GtkWidget* view, GdkEvent*, gpointer) {
  gtk_widget_set_has_tooltip(view, FALSE);
  // FALSE lets the click go on to the page.
  return FALSE;
}

// The print dialog offers a file in the documents folder named after the page's title, the
// report's name while the printable report is open; the dialog itself is WebKit's.
gboolean offer_documents_file(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  const gchar* title = webkit_web_view_get_title(view);
  // An untitled page passes an empty title, which sets no file name. Returning FALSE afterwards
  // lets WebKit show its dialog.
  offer_print_file(operation, platform::known_folder(platform::KnownFolder::documents), title ? title : "");
  return FALSE;
}

// The session's languages as tags the page's Intl accepts: WebKit reports "C" as it is.
void set_web_languages(WebKitWebContext* web) {
  std::vector<std::string> names;
  // GLib's list ends with a null pointer and is ordered by preference, an order web_languages
  // keeps.
  for (const gchar* const* n = g_get_language_names(); *n; ++n) names.emplace_back(*n);
  std::vector<std::string> tags = web_languages(names);
  std::vector<const gchar*> list;
  // `list` borrows the strings of `tags`, so `tags` must stay unchanged until the call below; the
  // null marks the end.
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(web, list.data());
}

// The pixbuf refers to the icon's bytes without copying them, so `icon` must outlive it. Four
// bytes a pixel make a row icon_size * 4 bytes long.
GdkPixbuf* icon_pixbuf(const config::WindowIcon& icon) {
  return gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::icon_size,
                                  config::icon_size, config::icon_size * 4, nullptr, nullptr);
}

}  // namespace

// Blocks until the window is closed, then returns 0. It throws when no display can be opened,
// before anything else is created.
int run_window(CallQueue& queue, const config::AppContext& context, const std::string& init_script) {
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open a display");
  WindowState state{&queue, &context};

  std::string base = platform::data_home() + "/" + context.identity.identifier;
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", (base + "/webview").c_str(),
                                      "base-cache-directory", (base + "/webview-cache").c_str(), nullptr);
  auto* web =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  webkit_web_context_register_uri_scheme(web, scheme, serve_scheme_request, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  // As a secure scheme the page counts as a secure context, and CORS requests to the scheme are
  // allowed.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  set_web_languages(web);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name "lrv" is the one hostCall looks for in the page; the signal is connected before the
  // handler is registered so that no call is missed.
  g_signal_connect(content, "script-message-with-reply-received::lrv", G_CALLBACK(on_bridge_message), &state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lrv", nullptr);
  forward_page_errors(content);
  follow_page_theme(content);
  // Injected at document start, so hostCall's users and the replaced page functions are there
  // before the page's own scripts.
  if (!init_script.empty()) {
    WebKitUserScript* script =
        webkit_user_script_new(init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  // The context and the content manager can be set only at construction, so the setup above has to
  // come first.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  add_test_hooks(view, content);
  g_signal_connect(view, "print", G_CALLBACK(offer_documents_file), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(hide_tooltip_on_click), nullptr);

  const config::WindowConfig& cfg = context.window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), cfg.width, cfg.height);
  GdkGeometry hints{};
  hints.min_width = cfg.min_width;
  hints.min_height = cfg.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), cfg.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), cfg.decorations);
  // Needs context.window_icon to be set.
  GdkPixbuf* icon = icon_pixbuf(*context.window_icon);
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  if (cfg.maximized) gtk_window_maximize(GTK_WINDOW(window));
  // The container takes over the view's floating reference, so the view is not released at the
  // end.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(view, (std::string(page_origin) + "/" + cfg.url).c_str());
  gtk_widget_show_all(window);
  gtk_main();

  // Drops the references made here, once the main loop has ended and no handler can run from it.
  g_object_unref(icon);
  g_object_unref(content);
  g_object_unref(web);
  g_object_unref(data);
  return 0;
}

}  // namespace lrv::host
