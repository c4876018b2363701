/*
 * Checks the translation of MQL5 source to C++ line by line, and how the model's string type joins
 * numbers. Most cases go through turned(), which translates one line and cuts it out of the
 * generated text again.
 */
#include <gtest/gtest.h>

#include "tests/mql5_model/mql5.h"
#include "tests/mql5_model/mql5_to_cpp.h"

namespace lrv::mql5 {
namespace {

// The body line the source step makes of one MQL5 line.
std::string turned(const std::string& line) {
  std::string out = mql5_to_cpp(line + "\n", "s", "s.mq5");
  // The 16 is the length of the marker with its newline, so `at` is where the translated source
  // begins.
  size_t at = out.find("#line 1 \"s.mq5\"\n") + 16;
  return out.substr(at, out.find('\n', at) - at);
}

TEST(Mql5ToCpp, TurnsTheMql5OnlyForms) {
  struct Case {
    const char* mql5;
    const char* cpp;
  } cases[] = {
      {"#property version   \"1.10\"",
       "[[maybe_unused]] static const char* const property_version = \"1.10\";"},
      {"#property script_show_inputs",
       "[[maybe_unused]] static const char* const property_script_show_inputs = \"\";"},
      {"input int Passes = 3;", "int Passes = 3;"},
      {"MqlRates rates[];", "array<MqlRates> rates;"},
      {"bool F(string &keys[], MqlTick &buf[])", "bool F(array<string> &keys, array<MqlTick> &buf)"},
      {"long n = (long)x; ulong u;", "mql_long n = (mql_long)x; ulong u;"},
      {"s = \"a\" + \"b[]\"; // long \"c\"", "s = string(\"a\") + string(\"b[]\"); // long \"c\""},
      {"FileOpen(n, f, '\\t', CP_UTF8);", "FileOpen(n, f, '\\t', CP_UTF8);"},
      {"datetime d = D'2100.01.01 00:00';", "datetime d = datetime(4102444800);"},
      {"double prices[4];", "double prices[4];"},
  };
  // The whole line is compared, so text that must stay as it is counts too: `long` inside a
  // comment, a quoted character, an array of fixed size.
  for (const Case& c : cases) EXPECT_EQ(turned(c.mql5), c.cpp) << c.mql5;
}

TEST(Mql5ToCpp, KeepsEveryLineOnItsLine) {
  // The byte order mark and the carriage return go, the line breaks inside the comment stay.
  std::string out = mql5_to_cpp("\xEF\xBB\xBF/* a\n \"b\" */\nint x;\r\n", "s", "s.mq5");
  EXPECT_NE(out.find("#line 1 \"s.mq5\"\n/* a\n \"b\" */\nint x;\n}"), std::string::npos) << out;
}

TEST(Mql5Strings, NumbersJoinAsText) {
  EXPECT_EQ(string("n=") + 5 + string(";") + 1.5 + string(";") + true, "n=5;1.5;true");
  EXPECT_EQ(7 + string("x"), "7x");
}

}  // namespace
}  // namespace lrv::mql5
