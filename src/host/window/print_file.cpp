/*
 * Fills in the folder and file name a print operation offers, finds the printer that writes PDF
 * files, and tells whether a print left a non-empty regular file.
 */
#include "host/window/print_file.h"

#include <sys/stat.h>

namespace lrv::host {

std::string print_file_basename(std::string_view title) {
  std::string name;
  for (char c : title) {
    auto u = static_cast<unsigned char>(c);
    // Bytes of multi-byte UTF-8 characters are all above 0x7f and pass unchanged; "Q1/Q2" becomes
    // "Q1_Q2".
    name += (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) ? '_' : c;
  }
  size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = name.find_last_not_of(' ');
  return name.substr(first, last - first + 1);
}

namespace {

// Returning TRUE ends the enumeration at the first match. The added reference keeps the printer
// alive afterwards and passes to the caller.
gboolean take_file_printer(GtkPrinter* printer, gpointer data) {
  if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
  *static_cast<GtkPrinter**>(data) = GTK_PRINTER(g_object_ref(printer));
  return TRUE;
}

}  // namespace

GtkPrinter* find_file_printer() {
  GtkPrinter* found = nullptr;
  // The last argument makes the call wait until the enumeration is over, so `found` is settled on
  // return.
  gtk_enumerate_printers(take_file_printer, &found, nullptr, TRUE);
  return found;
}

void offer_print_file(WebKitPrintOperation* operation, const std::string& folder, std::string_view title) {
  GtkPrintSettings* given = webkit_print_operation_get_print_settings(operation);
  // Working on a copy keeps the other settings already chosen.
  GtkPrintSettings* settings = given ? gtk_print_settings_copy(given) : gtk_print_settings_new();
  // a folder path: the file printer joins it with the name
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, folder.c_str());
  std::string name = print_file_basename(title);
  if (!name.empty()) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.c_str());
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
}

bool printed_file_has_content(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace lrv::host
