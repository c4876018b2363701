#include "tester/import_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tester/import_script.h"

namespace {

using lrv::duka::M1Bar;
using lrv::duka::Tick;
using namespace lrv::tester;

TEST(ImportFiles, KindAndCsvName) {
  EXPECT_TRUE(is_bars_import("bars"));
  EXPECT_TRUE(is_bars_import("m1"));
  for (const char* kind : {"ticks", "", "M1", "Bars", "m1 "}) EXPECT_FALSE(is_bars_import(kind)) << kind;
  EXPECT_EQ(import_csv_name("EUR/USD.lrv"), "lrv_import_EUR_USD.lrv.csv");
  EXPECT_EQ(import_csv_name("a\\b:c*d?e\"f<g>h|i\xc3\xa9"), "lrv_import_a_b_c_d_e_f_g_h_i\xc3\xa9.csv");
  EXPECT_EQ(import_csv_name(""), "lrv_import_.csv");
}

TEST(ImportFiles, TickLinePrices) {
  struct Case {
    double bid;
    std::uint32_t digits;
    const char* line;
  };
  const Case cases[] = {{1.0834, 5, "1000;1.08340;1.08340;0.50\r\n"},
                        {1.0834, 0, "1000;1;1;0.50\r\n"},
                        {2345.125, 2, "1000;2345.12;2345.12;0.50\r\n"},
                        {2345.375, 2, "1000;2345.38;2345.38;0.50\r\n"},
                        {-0.5, 1, "1000;-0.5;-0.5;0.50\r\n"}};
  for (const Case& c : cases) {
    Tick tick{c.bid, c.bid, 0, 0.5f, 1.0f};
    EXPECT_EQ(import_tick_line(1000, tick, c.digits), c.line);
  }
}

TEST(ImportFiles, BarLineVolume) {
  struct Case {
    float volume;
    const char* tail;
  };
  const Case cases[] = {{0.2f, ";1\r\n"},
                        {3.0f, ";3\r\n"},
                        {3.01f, ";4\r\n"},
                        {0.0f, ";1\r\n"},
                        {std::numeric_limits<float>::quiet_NaN(), ";1\r\n"},
                        {1e30f, ";9223372036854775807\r\n"}};
  for (const Case& c : cases) {
    M1Bar bar{1.1, 1.2, 1.0, 1.15, 0, c.volume};
    EXPECT_EQ(import_bar_line(1'700'000'000, bar, 2), std::string("1700000000;1.10;1.20;1.00;1.15") + c.tail);
  }
}

TEST(ImportFiles, ParameterFileBytes) {
  EXPECT_EQ(import_params_text(1'700'000'000'123, "EUR:USD/x", " Duka ", " GBPUSD ",
                               "lrv_import_EUR_USD_x.csv", true, 5, true),
            "run=1700000000123\r\nsymbol=EUR:USD/x\r\ngroup= Duka \r\nreference= GBPUSD "
            "\r\ncsv=LRV\\lrv_import_EUR_USD_x.csv\r\nkind=bars\r\n"
            "digits=5\r\nforce=1\r\n");
  EXPECT_EQ(import_params_text(0, "", "", "", "lrv_import_.csv", false, 0, false),
            "run=0\r\nsymbol=\r\ngroup=\r\nreference=\r\ncsv=LRV\\lrv_import_.csv\r\nkind=ticks\r\ndigits="
            "0\r\nforce=0\r\n");
}

TEST(ImportFiles, ConfigurationBytes) {
  const std::string head = "[StartUp]\r\nSymbol=";
  const std::string tail = "\r\nPeriod=H1\r\nScript=LRV\\LrvImportHistory\r\n";
  EXPECT_EQ(import_config_text("  ", std::nullopt, std::nullopt), head + "EURUSD" + tail);
  EXPECT_EQ(import_config_text(" GBPUSD ", " 42 ", " Srv "),
            head + "GBPUSD" + tail + "[Common]\r\nLogin=42\r\nServer=Srv\r\n");
  EXPECT_EQ(import_config_text("X", "42", std::nullopt), head + "X" + tail + "[Common]\r\nLogin=42\r\n");
  EXPECT_EQ(import_config_text("X", "   ", "Srv"), head + "X" + tail);
}

TEST(ImportScript, KeepsItsBindingTexts) {
  std::string_view text = lrv::history::import_script_text();
  for (const char* needle : {"#property version   \"1.00\"",
                             "\"ERROR: no params file\"",
                             "\"ERROR: missing symbol/csv\"",
                             "\"ERROR: CustomSymbolCreate failed \"",
                             "\"ERROR: cannot open csv \"",
                             "\"params ok, creating symbol \"",
                             "\"symbol ready, opening csv\"",
                             "\"checking existing ticks range\"",
                             "\"checking existing bars range\"",
                             "\"force: clearing all data\"",
                             "\"writing bars\"",
                             "\" (bars auto from ticks)\"",
                             "\" (errors t=\"",
                             "\" (errors r=0 t=\"",
                             "BATCH       500000",
                             "TICK_FIRST  100000",
                             "BAR_FIRST   600000",
                             "\"Dukascopy\"",
                             "D'2100.01.01 00:00'",
                             "SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE)",
                             "Sleep(2000)",
                             "OLDEST_MS   1",
                             "SyncedTicks(symbol, first, OLDEST_MS, 0, 1, error)",
                             "SyncedTicks(symbol, last, 0, 0, 1, error)",
                             "CopyTicks(symbol, ticks, COPY_TICKS_ALL, from, count)"}) {
    EXPECT_NE(text.find(needle), std::string_view::npos) << needle;
  }
  // The first existing bar comes from the series, not from a copy of every bar since 1970.
  EXPECT_EQ(text.find("D'1970.01.02 00:00'"), std::string_view::npos);
  // The newest tick ends the existing range; no window search that can come back short. The one
  // CopyTicksRange reads back what the symbol holds over the imported spans.
  size_t range_call = text.find("CopyTicksRange(");
  EXPECT_EQ(text.substr(range_call, 56), "CopyTicksRange(symbol, ticks, COPY_TICKS_ALL, from, to);");
  EXPECT_NE(text.find("SyncedTicks(symbol, got, from[i], to[i], 0, error)"), std::string_view::npos);
  EXPECT_EQ(text.find("CopyTicksRange(", range_call + 1), std::string_view::npos);
  // Started from the start-up configuration, nobody is there to confirm an inputs dialog.
  EXPECT_EQ(text.find("script_show_inputs"), std::string_view::npos);
}

}  // namespace
