// The window's print to a file: the file's name from the page's title, the file printer found
// under any language, and a print that left nothing reported as such.
#include "host/window/print_file.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace lrv::host;

TEST(PrintFile, ATitleBecomesAFileName) {
  struct Case {
    const char* title;
    const char* name;
  };
  // Slashes, backslashes and tabs each turn into an underscore, outer spaces are trimmed, and
  // inner spaces and Cyrillic letters stay. A title with nothing but spaces gives an empty name.
  for (const Case& c : std::vector<Case>{{"Gold breakout", "Gold breakout"},
                                         {"  EURUSD H1 / London  ", "EURUSD H1 _ London"},
                                         {"a\\b\tc", "a_b_c"},
                                         {"Пробой золота", "Пробой золота"},
                                         {"", ""},
                                         {"   ", ""}})
    EXPECT_EQ(print_file_basename(c.title), c.name) << '"' << c.title << '"';
}

TEST(PrintFile, OnlyAFileWithContentCountsAsPrinted) {
  auto dir = std::filesystem::temp_directory_path() / "lrv-print-file-test";
  std::filesystem::create_directories(dir);
  auto empty = dir / "empty.pdf";
  auto full = dir / "full.pdf";
  // Opening and closing the stream creates a file of zero bytes, which must count the same as a
  // missing one.
  std::ofstream(empty).close();
  std::ofstream(full) << "%PDF-1.5";
  EXPECT_FALSE(printed_file_has_content((dir / "missing.pdf").c_str()));
  EXPECT_FALSE(printed_file_has_content(empty.c_str()));
  // A directory exists and may report a size, yet it is not a printed file.
  EXPECT_FALSE(printed_file_has_content(dir.c_str()));
  EXPECT_TRUE(printed_file_has_content(full.c_str()));
  std::filesystem::remove_all(dir);
}

// Its name is translated ("Печать в файл" under ru_RU): it is found by what it does.
TEST(PrintFile, TheFilePrinterIsTheVirtualOneThatTakesPdf) {
  // Printers are looked up through GTK, which needs a display; without one the test is skipped,
  // not failed.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkPrinter* printer = find_file_printer();
  ASSERT_NE(printer, nullptr);
  EXPECT_TRUE(gtk_printer_is_virtual(printer));
  EXPECT_TRUE(gtk_printer_accepts_pdf(printer));
  // The caller owns a reference to the returned printer and must release it.
  g_object_unref(printer);
}

TEST(PrintFile, TheDialogOffersTheDocumentsFolderAndTheTitle) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // A new widget starts with a floating reference. No container takes it here, so the test sinks
  // it and releases it at the end.
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  offer_print_file(operation, "/home/trader/Documents", "Gold / breakout");
  // The settings belong to the operation, so they are read before it is released and are not
  // unreferenced themselves.
  GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation);
  ASSERT_NE(settings, nullptr);
  EXPECT_STREQ(gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR), "/home/trader/Documents");
  // The title passes through the same cleaning as above: the slash would otherwise split the name
  // into a folder and a file.
  EXPECT_STREQ(gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME), "Gold _ breakout");
  g_object_unref(operation);
  g_object_unref(view);
}
