// A page error reaches the log as one line of bounded length.
#include "host/window/page_errors.h"

#include <gtest/gtest.h>

using namespace lrv::host;

TEST(PageErrors, AnErrorIsOneLogLineOfBoundedLength) {
  EXPECT_EQ(page_error_line("RangeError: invalid language tag: C"),
            "page error: RangeError: invalid language tag: C");
  // Each line break character becomes one space: "\n" plus two spaces of indent gives three,
  // "\r\n" plus two gives four.
  EXPECT_EQ(page_error_line("Error: x\n  at a.js:1\r\n  at b.js:2"),
            "page error: Error: x   at a.js:1    at b.js:2");
  EXPECT_EQ(page_error_line(""), "page error: ");
  // Of 5000 characters 2000 are kept and an ellipsis is added; exactly 2000 stay whole, without
  // one.
  std::string flood(5000, 'e');
  std::string line = page_error_line(flood);
  EXPECT_EQ(line, "page error: " + std::string(2000, 'e') + "…");
  EXPECT_EQ(page_error_line(std::string(2000, 'e')), "page error: " + std::string(2000, 'e'));
}
