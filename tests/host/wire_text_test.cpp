// The texts the transports carry: nesting of a call's JSON and the answer's size.
#include "host/wire_text.h"

#include <gtest/gtest.h>

using namespace lrv::host;

TEST(WireText, CountsNestingOutsideStringsOnly) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool within;
  };
  for (const Case& c : {
           Case{"{}", 1, true},
           Case{"{\"a\":[1]}", 1, false},
           Case{"{\"a\":[1]}", 2, true},
           Case{"[[],[],[]]", 2, true},
           Case{"\"[[[[\"", 0, true},
           Case{R"(["\"[[[", 1])", 1, true},
           Case{R"(["\\", [[1]]])", 2, false},
           Case{"]]]][", 1, true},
       }) {
    EXPECT_EQ(nesting_within(c.text, c.limit), c.within) << c.text;
  }
  std::string deepest = std::string(max_call_depth, '[') + std::string(max_call_depth, ']');
  EXPECT_FALSE(depth_refusal(deepest));
  EXPECT_EQ(depth_refusal("[" + deepest + "]"), "the arguments are nested more than 256 levels deep");
}

TEST(WireText, AnswersAreCapped) {
  EXPECT_EQ(answer_text(success({{"a", 1}})), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(nlohmann::json::parse(answer_text(failure("no"))),
            (nlohmann::json{{"ok", false}, {"error", "no"}}));
  Answer written = success(nullptr);
  written.value_text = R"([1,2])";
  EXPECT_EQ(answer_text(written), R"({"ok":true,"value":[1,2]})");
  EXPECT_EQ(answer_text(success(std::string(100, 'x')), 100), R"({"ok":false,"error":"result too large"})");
  EXPECT_EQ(answer_text(written, 10), R"({"ok":false,"error":"result too large"})");
}
