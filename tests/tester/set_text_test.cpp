/*
 * Checks how expert parameter text is parsed into typed rows and written back. Parsing yields
 * headings and parameters in file order, deciding each parameter's type from its value and the
 * fields after it. Formatting takes rows without a type, so a round trip has to infer the types
 * again. The two small helpers build expected rows for comparison with whole parser results.
 */
#include "tester/set_text.h"

#include <gtest/gtest.h>

namespace lrv::tester {
namespace {

EaParam param(std::string name, std::string value, std::string ptype) {
  return {std::move(name), std::move(value), "param", std::move(ptype)};
}
// A heading carries its title in the name field, has no value and counts as a string.
EaParam group(std::string title) { return {std::move(title), "", "group", "string"}; }

TEST(SetValueType, DecidesFromValueAndOptimisationFields) {
  struct Case {
    std::string line;
    std::string ptype;
  };
  // Fields after the value are split by two bars. A fractional one turns 5 into a double, but not
  // when it is the last: 5||0.5 stays int, while 5||0.5||N is double. Empty fields change nothing.
  // Whole numbers beyond the signed 64-bit range become double, so ...807 is int and ...808 is
  // not.
  const Case cases[] = {
      {"x=0.1||0.1||0.01||1.0||Y", "double"},
      {"x=14||5||1||30||N", "int"},
      {"x=5||5||0.5||10||Y", "double"},
      {"x=5||||||||", "int"},
      {"x=5||0.5", "int"},
      {"x=5||anything at all", "int"},
      {"x=5||0.5||N", "double"},
      {"x=5||1||N", "int"},
      {"x=5||1||0.5||N", "double"},
      {"x=TRUE", "bool"},
      {"x=False", "bool"},
      {"x=1e3", "double"},
      {"x=.5", "double"},
      {"x=5.", "double"},
      {"x=nan", "double"},
      {"x=-Infinity", "double"},
      {"x=+7", "int"},
      {"x=-7", "int"},
      {"x=9223372036854775807", "int"},
      {"x=9223372036854775808", "double"},
      {"x=0x10", "string"},
      {"x=1,5", "string"},
      {"x=", "string"},
      {"x=1e", "string"},
      {"x=1.2.3", "string"},
      {"x=- 1", "string"},
      {"x=.", "string"},
      {"x=abc", "string"},
  };
  for (const auto& c : cases) {
    // The type is tested through the parser, so each line must also give exactly one row, even
    // when its value is empty.
    auto rows = parse_set_text(c.line);
    ASSERT_EQ(rows.size(), 1u) << c.line;
    EXPECT_EQ(rows[0].ptype, c.ptype) << c.line;
  }
}

TEST(IsNotInteger, ReadsWholeNumbersOnly) {
  // Blank text counts as whole here, which fits the case above where empty optimisation fields
  // leave 5 an int. Outer spaces are ignored, and the lowest 64-bit value is still accepted.
  for (const char* whole : {"", "  ", "0", " 12 ", "+5", "-5", "-9223372036854775808"}) {
    EXPECT_FALSE(is_not_integer(whole)) << whole;
  }
  for (const char* other :
       {"+", "-", "1.0", "1e3", "9223372036854775808", "-9223372036854775809", "1 2", "++1"}) {
    EXPECT_TRUE(is_not_integer(other)) << other;
  }
}

TEST(ParseSetText, ReadsParametersAndHeadings) {
  // The lines mix both line endings. A line without a name or an equals sign gives no row, and a
  // value runs from the first equals sign to any double bar. A comment becomes a heading with <<
  // or ===, but not with ==, and one whose title is empty once the marks are stripped is dropped.
  // With no section requested, a section line is skipped and reading goes on.
  const std::string text =
      "; saved by Lorvane Studio\r\n"
      "; << === Entry === >>\r\n"
      "  Lots  =  0.1  \r\n"
      "=5\r\n"
      "Comment=a=b\r\n"
      "Pair=EUR||USD\r\n"
      "// skipped\r\n"
      "#Hash=1\n"
      "/=1\n"
      "NoEquals\n"
      ";;;<<Exit rules\n"
      "; ==== Risk ==== \n"
      ";<<=>>\n"
      "; a == b\n"
      "; Title <x> here ===\n"
      "[Section]\n"
      "After=true\n";
  auto rows = parse_set_text(text);
  std::vector<EaParam> expected = {
      group("Entry"),
      param("Lots", "0.1", "double"),
      param("Comment", "a=b", "string"),
      param("Pair", "EUR", "string"),
      param("#Hash", "1", "int"),
      param("/", "1", "int"),
      group("Exit rules"),
      group("Risk"),
      group("Title x here"),
      param("After", "true", "bool"),
  };
  EXPECT_EQ(rows, expected);
}

TEST(ParseSetText, CrAloneDoesNotEndALine) {
  // The inner carriage return stays in the value, while the one at the end is trimmed.
  auto rows = parse_set_text("A=1\rB=2\r");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "A");
  EXPECT_EQ(rows[0].value, "1\rB=2");
}

TEST(ParseSetText, DropsOneLeadingByteOrderMark) {
  // The literal is split because a hex escape takes as many hex digits as follow, and the F of
  // First would be read as part of it.
  auto rows = parse_set_text(
      "\xEF\xBB\xBF"
      "First=1\nSecond=2");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "First");
}

TEST(ParseSetText, ReadsOnlyTheNamedSection) {
  const std::string text =
      "Before=1\n"
      "; << Ignored >>\n"
      "[Tester]\n"
      "Expert=X\n"
      "[testerinputs]\n"
      "; << Inputs >>\n"
      "Lots=0.1||0.1||0.1||1||N\n"
      "[Other]\n"
      "Skip=1\n"
      "[TesterInputs]\n"
      "Again=2\n";
  // Section names match regardless of case, and a section that occurs twice contributes both
  // times. Rows before it or in other sections are left out, headings included.
  auto rows = parse_set_text(text, "TesterInputs");
  std::vector<EaParam> expected = {group("Inputs"), param("Lots", "0.1", "double"),
                                   param("Again", "2", "int")};
  EXPECT_EQ(rows, expected);
}

TEST(FormatSetText, WritesHeaderAndOneLinePerRow) {
  // A heading's value is not written. The kind has to be exactly "group": with a capital G the row
  // comes out as a parameter, as it does with an empty kind.
  std::vector<EaParamIn> rows = {{"Entry", "ignored", "group"}, {"Lots", "0.1", ""}, {"Mode", "x", "Group"}};
  EXPECT_EQ(format_set_text(rows),
            "; saved by Lorvane Studio\r\n"
            "; << === Entry === >>\r\n"
            "Lots=0.1\r\n"
            "Mode=x\r\n");
  EXPECT_EQ(format_set_text({}), "; saved by Lorvane Studio\r\n");
}

TEST(FormatSetText, ReadsBackTheSameRows) {
  std::vector<EaParamIn> rows = {{"Entry", "", "group"},
                                 {"Lots", "0.25", "param"},
                                 {"Period", "14", ""},
                                 {"Use", "true", ""},
                                 {"Name", "A B", ""}};
  // The header comment must not come back as a heading, and an empty kind returns as "param".
  auto back = parse_set_text(format_set_text(rows));
  std::vector<EaParam> expected = {group("Entry"), param("Lots", "0.25", "double"),
                                   param("Period", "14", "int"), param("Use", "true", "bool"),
                                   param("Name", "A B", "string")};
  EXPECT_EQ(back, expected);
}

TEST(SerializeEaParam, KeepsTheFieldOrder) {
  // Comparing the dumped text rather than a parsed object makes the key order part of the check.
  EXPECT_EQ(serialize_ea_param(param("Lots", "0.1", "double")).dump(),
            R"({"name":"Lots","value":"0.1","kind":"param","ptype":"double"})");
}

}  // namespace
}  // namespace lrv::tester
