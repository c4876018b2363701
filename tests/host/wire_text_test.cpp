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

TEST(WireText, EscapesControlsToStayOneLine) {
  struct Case {
    std::string text;
    std::string line;
  };
  for (const Case& c : {
           Case{"plain é text", "plain é text"},
           Case{"a\nb\r\tc", "a\\nb\\r\\tc"},
           Case{std::string("nul\0!", 5), "nul\\0!"},
           Case{"esc\x1b del\x7f", "esc\\u{1b} del\\u{7f}"},
           Case{"next\xc2\x85line", "next\\u{85}line"},
           Case{"sep\xe2\x80\xa8par\xe2\x80\xa9", "sep\\u{2028}par\\u{2029}"},
           Case{"cut\xc2", "cut\xc2"},
       }) {
    EXPECT_EQ(one_line(c.text), c.line) << c.line;
  }
  std::string out;
  std::size_t i = 0;
  EXPECT_FALSE(append_control_escape(out, "x", i));
  EXPECT_TRUE(append_control_escape(out, "\xc2\x9f!", i));
  EXPECT_EQ(out, "\\u{9f}");
  EXPECT_EQ(i, 1u);
}
