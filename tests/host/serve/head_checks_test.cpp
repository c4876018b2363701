/*
 * Checks the two steps of reading a request head: peek_head finds where the head ends in the raw
 * bytes and whether it holds a NUL, and split_head cuts a whole head into its request line and
 * headers.
 */
#include "host/serve/head_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Verdict = lrv::host::PeekedHead::Verdict;

}  // namespace

TEST(PeekHead, ReadsTheHeadAsSentUpToItsFirstEmptyLine) {
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::string sent;
    Verdict verdict;
    std::size_t skipped;
    std::size_t size;
  };
  // The size runs through the empty line and leaves out skipped blank lines: 14 + 2 for the
  // request line, 7 + 2 for Host and 2 for the empty line make 27. A NUL in the body does not
  // count, but one after a lone CR does, since that CR ended nothing.
  for (const Case& c : {
           Case{"CR LF", "GET / HTTP/1.1\r\nHost: a\r\n\r\nbody" + nul, Verdict::whole, 0, 27},
           Case{"LF", "GET / HTTP/1.1\nHost: a\n\n", Verdict::whole, 0, 24},
           Case{"blank lines first", "\r\n\nGET / HTTP/1.1\r\n\r\n", Verdict::whole, 3, 18},
           Case{"not yet whole", "GET / HTTP/1.1\r\nHost: a\r\n", Verdict::incomplete, 0, 0},
           Case{"a CR that may yet end its line", "GET / HTTP/1.1\r\n\r", Verdict::incomplete, 0, 0},
           Case{"a lone CR ends no line", "GET / HTTP/1.0\r\r" + nul + "\r\n\r\n", Verdict::holds_nul, 0, 0},
           Case{"a NUL ending a part", "POST" + nul + " / HTTP/1.1\r\n\r\n", Verdict::holds_nul, 0, 0},
           Case{"a NUL before the head is whole", "GET / HTTP/1.1\r\nX-A: " + nul, Verdict::holds_nul, 0, 0},
           Case{"nothing", "", Verdict::incomplete, 0, 0},
       }) {
    SCOPED_TRACE(c.name);
    const auto head = lrv::host::peek_head(c.sent);
    EXPECT_EQ(head.verdict, c.verdict);
    EXPECT_EQ(head.skipped, c.skipped);
    EXPECT_EQ(head.size, c.size);
  }
}

TEST(SplitHead, GivesTheRequestLineAndEachHeaderWithoutItsBlanks) {
  // The target stays percent-encoded, and a line may end in LF alone.
  auto parts = lrv::host::split_head(
      "POST /ipc/a%7Cb?x=1 HTTP/1.1\r\nHost: 127.0.0.1:9\r\nX-Lrv-Token:\t abc \r\nEmpty:\r\nBare: v\n\r\n");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->method, "POST");
  EXPECT_EQ(parts->target, "/ipc/a%7Cb?x=1");
  EXPECT_EQ(parts->version, "HTTP/1.1");
  using Header = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(
      parts->headers,
      (std::vector<Header>{{"Host", "127.0.0.1:9"}, {"X-Lrv-Token", "abc"}, {"Empty", ""}, {"Bare", "v"}}));
}

TEST(SplitHead, AHeadOfAnotherShapeHasNoParts) {
  // In turn: no version, an empty target, a line without a colon, an empty name, no closing empty
  // line, nothing.
  for (const char* head : {"GET /\r\n\r\n", "GET  HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\nNo colon\r\n\r\n",
                           "GET / HTTP/1.1\r\n: empty name\r\n\r\n", "GET / HTTP/1.1\r\nHost: x\r\n", ""})
    EXPECT_FALSE(lrv::host::split_head(head)) << head;
}
