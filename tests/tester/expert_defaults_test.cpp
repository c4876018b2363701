/*
 * Checks how the inputs of an expert are gathered and written out: literal defaults are read from
 * the source text, rows already given are completed with them, and the result is formatted as a
 * set file that keeps the optimisation fields of an older one. The steps share one row type of
 * name, value and kind.
 */
#include "tester/expert_defaults.h"

#include <gtest/gtest.h>

#include "tester/set_fields.h"

namespace lrv::tester {
namespace {

// Turns each row into "name=value:kind", so one vector comparison covers order, value and kind
// together.
std::vector<std::string> lines(const std::vector<EaParamIn>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name + "=" + r.value + ":" + r.kind);
  return out;
}

TEST(ExpertDefaults, LiteralDefaultsOfTheSourcesInputs) {
  // An enum constant, an input without a value, a commented line and a plain variable give no row.
  // The semicolon inside Note's quotes does not end the value, and its backslashes stay as
  // written.
  const char* source =
      "input group \"Entry\"\n"
      "input double Lots = 0.1; // lot size\n"
      "  input int Period=14;\r\n"
      "sinput string Note = \"a; \\\"b\\\"\";\n"
      "input const bool Trail = true;\n"
      "input ENUM_TIMEFRAMES Frame = PERIOD_H1;\n"
      "input int NoDefault;\n"
      "input double Small = -1.5e-3;\n"
      "// input int Commented = 3;\n"
      "int notInput = 4;\n";
  EXPECT_EQ(lines(source_input_defaults(source)),
            (std::vector<std::string>{"Lots=0.1:param", "Period=14:param", "Note=a; \\\"b\\\":param",
                                      "Trail=true:param", "Small=-1.5e-3:param"}));
}

TEST(ExpertDefaults, AValueThatOpensAStringWithoutClosingItIsNoDefault) {
  // In the last of these the backslash escapes the closing quote, so the string never ends.
  for (const char* line :
       {"input string C = \"a \\\"bi\"\\;", "input string C = \"x;", "input string C = \";",
        "input string C = \"a\" b;", "input string C = \"a\"b\";", "input string C = \"a\\\";"}) {
    EXPECT_EQ(lines(source_input_defaults(line)), std::vector<std::string>{}) << line;
  }
  // An empty literal is still a default: it gives a row with an empty value, not no row.
  EXPECT_EQ(lines(source_input_defaults("input string C = \"\";")), std::vector<std::string>{"C=:param"});
}

TEST(ExpertDefaults, GivenRowsFirstThenTheMissingDefaults) {
  // The group row "Entry" does not stand for the parameter "Entry", so that default is still
  // added, while Period keeps the given 20 over 14.
  std::vector<EaParamIn> rows = {{"Entry", "", "group"}, {"Period", "20", "param"}};
  std::vector<EaParamIn> defaults = {
      {"Entry", "x", "param"}, {"Lots", "0.1", "param"}, {"Period", "14", "param"}};
  EXPECT_EQ(lines(with_defaults(rows, defaults)),
            (std::vector<std::string>{"Entry=:group", "Period=20:param", "Entry=x:param", "Lots=0.1:param"}));
}

TEST(SetFields, AReplacedCacheKeepsEachInputsOptimisationFields) {
  // Lots takes the new value 0.2 and keeps its four old fields. Period arrives with fields of its
  // own, which win over the old ones.
  std::string old = "; old\r\nLots=5.0||0.1||0.1||9.0||Y\r\nPeriod=99||10||1||100||N\r\nName=x\r\n";
  std::vector<EaParamIn> rows = {{"G", "", "group"},
                                 {"Lots", "0.2", "param"},
                                 {"Period", "7||1||1||9||Y", "param"},
                                 {"Name", "y", "param"},
                                 {"New", "3", "param"}};
  EXPECT_EQ(format_set_keeping_fields(rows, old),
            "; saved by Lorvane Studio\r\n; << === G === >>\r\nLots=0.2||0.1||0.1||9.0||Y\r\n"
            "Period=7||1||1||9||Y\r\nName=y\r\nNew=3\r\n");
}

}  // namespace
}  // namespace lrv::tester
