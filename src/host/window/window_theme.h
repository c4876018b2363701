#pragma once

#include <webkit2/webkit2.h>

namespace lrv::host {

// The web view draws its native controls (checkboxes, number spinners, select menus, scroll
// bars) by GTK's light or dark preference, not by the page's CSS: the preference follows the
// page's theme, and goes back to the session's own while the page follows the system.
void follow_page_theme(WebKitUserContentManager* content);

// GTK's dark preference for a page theme ("dark", "light", "classic"), or the session's own
// when the page follows the system.
bool prefers_dark(const char* theme, bool follows_system, bool session_dark);

}  // namespace lrv::host
