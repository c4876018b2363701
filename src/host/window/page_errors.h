#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace lrv::host {

// One page error as the log shows it: "page error: " and the text on one
// line, cut at 2,000 characters.
std::string page_error_line(std::string_view text);

// Sends the page's uncaught errors, unhandled rejections and console errors
// (where the page's framework reports the errors it caught) to standard error.
void forward_page_errors(WebKitUserContentManager* content);

}  // namespace lrv::host
