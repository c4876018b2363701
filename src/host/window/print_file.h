#pragma once

#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace lrv::host {

// A page title as the file name of its printed PDF, without the extension:
// path separators and control characters become "_", blanks at either end
// go; empty when nothing is left.
std::string print_file_basename(std::string_view title);

// The printer that writes files ("Print to File" in English, translated in
// every other language): the virtual printer that takes PDF. Null when there
// is none. The caller owns a reference to it.
GtkPrinter* find_file_printer();

// The print dialog's file offered in `folder` under the view's title.
void offer_print_file(WebKitPrintOperation* operation, const std::string& folder, std::string_view title);

// Whether a print to `path` left a file with content.
bool printed_file_has_content(const char* path);

}  // namespace lrv::host
