#pragma once

#include <webkit2/webkit2.h>

namespace lrv::host {

// Hooks for the window's smoke test, each off unless its environment setting
// is present:
//   LRV_TEST_SCRIPT=FILE  the file's script runs in the page once it has loaded;
//   LRV_PRINT_TO=FILE     the page's print goes to that PDF file, without the dialog.
void add_test_hooks(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace lrv::host
