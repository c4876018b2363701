/*
 * Reads two environment settings and, where they are filled in, adds a script to the page or takes
 * over its print requests. A print taken over gets its own settings and page setup, runs without a
 * dialog, and reports its outcome on stderr from signal handlers that run later. The path reaches
 * those handlers as a bare pointer into the environment, so that entry must stay unchanged while
 * the view can still print.
 */
#include "host/window/window_test_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/window/print_file.h"

namespace lrv::host {

namespace {

void add_test_script(WebKitUserContentManager* content, const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A failed open leaves the stream in a failed state, so testing it after the copy still catches
  // a missing file.
  if (!in) {
    std::fprintf(stderr, "lrv: test script %s cannot be read\n", path);
    return;
  }
  WebKitUserScript* script =
      webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// A print that left no file, or an empty one, failed whatever the operation says.
void on_print_finished(WebKitPrintOperation*, gpointer data) {
  const char* path = static_cast<const char*>(data);
  if (printed_file_has_content(path))
    std::fprintf(stderr, "lrv: printed to file\n");
  else
    std::fprintf(stderr, "lrv: printing to file failed: nothing was written to %s\n", path);
}

// WebKit emits "finished" after "failed" as well, so one failed print can log two lines.
void on_print_failed(WebKitPrintOperation*, GError* error, gpointer) {
  std::fprintf(stderr, "lrv: printing to file failed: %s\n", error ? error->message : "");
}

// Returning TRUE on both paths stops WebKit's own handling, so no dialog opens even when no
// printer is found.
gboolean print_to_file(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  GFile* file = g_file_new_for_path(static_cast<const char*>(data));
  // The print settings take a URI, not a path; a relative path is resolved against the working
  // directory.
  gchar* uri = g_file_get_uri(file);
  GtkPrinter* printer = find_file_printer();
  if (!printer) {
    std::fprintf(stderr, "lrv: printing to file failed: no printer writes files\n");
    g_free(uri);
    g_object_unref(file);
    return TRUE;
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
  g_object_unref(printer);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  GtkPageSetup* page = gtk_page_setup_new();
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size_and_default_margins(page, a4);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, page);
  // Both handlers are connected before the print starts, so neither outcome is missed.
  g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), data);
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), nullptr);
  webkit_print_operation_print(operation);
  // The operation holds its own references to the settings and the page setup, so these can go
  // while it still runs.
  gtk_paper_size_free(a4);
  g_object_unref(page);
  g_object_unref(settings);
  g_free(uri);
  g_object_unref(file);
  return TRUE;
}

}  // namespace

void add_test_hooks(WebKitWebView* view, WebKitUserContentManager* content) {
  // A variable that is set but empty counts as unset.
  if (const char* script = std::getenv("LRV_TEST_SCRIPT"); script && *script)
    add_test_script(content, script);
  if (const char* pdf = std::getenv("LRV_PRINT_TO"); pdf && *pdf)
    g_signal_connect(view, "print", G_CALLBACK(print_to_file), const_cast<char*>(pdf));
}

}  // namespace lrv::host
