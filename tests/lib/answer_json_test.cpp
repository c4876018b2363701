#include "lib/answer_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "lib/command.h"

using lrv::answer_record;
using lrv::answer_text;
using lrv::to_answer;

namespace {

struct Launch {
  std::uint32_t pid;
  std::uint64_t started_at_ms;
  std::optional<std::string> ini_path;
  double quality;
};

lrv::AnswerJson to_answer(const Launch& r) {
  return answer_record("pid", r.pid, "started_at_ms", r.started_at_ms, "ini_path", r.ini_path, "quality",
                       r.quality);
}

}  // namespace

TEST(AnswerJson, RecordsKeepTheirFieldOrder) {
  Launch l{7, 1700000000000, std::nullopt, 99.5};
  EXPECT_EQ(answer_text(to_answer(l)),
            R"({"pid":7,"started_at_ms":1700000000000,"ini_path":null,"quality":99.5})");
  std::vector<Launch> list{{1, 2, "C:\\a b\\x.ini", 0.0}};
  EXPECT_EQ(answer_text(to_answer(list)),
            R"([{"pid":1,"started_at_ms":2,"ini_path":"C:\\a b\\x.ini","quality":0.0}])");
}

TEST(AnswerJson, FloatsAreShortestAndNonFiniteIsNull) {
  struct Case {
    double value;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (Case c :
       {Case{0.1, "0.1"}, Case{1.0, "1.0"}, Case{-2.5, "-2.5"}, Case{0.1 + 0.2, "0.30000000000000004"},
        Case{1e21, "1e+21"}, Case{123456789012.0, "123456789012.0"}, Case{5e-324, "5e-324"},
        Case{-0.0, "-0.0"}, Case{nan, "null"}, Case{inf, "null"}, Case{-inf, "null"}}) {
    EXPECT_EQ(answer_text(to_answer(c.value)), c.text) << c.text;
    double back = std::strtod(c.text, nullptr);
    if (std::isfinite(c.value)) {
      EXPECT_EQ(back, c.value) << c.text;
    }
  }
  std::vector<std::array<double, 3>> points{{1.0, nan, 2.25}};
  EXPECT_EQ(answer_text(to_answer(points)), "[[1.0,null,2.25]]");
}

TEST(AnswerJson, IntegersTextsAndNulls) {
  EXPECT_EQ(answer_text(to_answer(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(answer_text(to_answer(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(answer_text(to_answer(std::optional<std::int64_t>())), "null");
  EXPECT_EQ(answer_text(to_answer(std::optional<std::int64_t>(-3))), "-3");
  EXPECT_EQ(answer_text(to_answer(nullptr)), "null");
  EXPECT_EQ(answer_text(to_answer(true)), "true");
  EXPECT_EQ(answer_text(to_answer(std::string("a\"\\\n\x01 ü"))), R"("a\"\\\n\u0001 ü")");
  EXPECT_EQ(answer_text(to_answer(std::string("bad \xE9 byte"))), "\"bad \xEF\xBF\xBD byte\"");
  EXPECT_EQ(answer_text(to_answer(std::vector<std::string>{})), "[]");
}

TEST(AnswerJson, SuccessCarriesValueAndText) {
  lrv::host::Answer a = lrv::answer_success(answer_record("b", 1, "a", 0.5));
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value_text, R"({"b":1,"a":0.5})");
  EXPECT_EQ(a.value, (nlohmann::json{{"a", 0.5}, {"b", 1}}));
}

TEST(AnswerJson, BodyResultsBecomeAnswers) {
  lrv::host::Answer failed = lrv::answer_of(lrv::Result<bool>(lrv::Error{"cancelled"}));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "cancelled");
  lrv::host::Answer done = lrv::answer_of(lrv::Result<std::nullptr_t>(nullptr));
  EXPECT_TRUE(done.ok);
  EXPECT_EQ(done.value_text, "null");
  lrv::host::Answer plain = lrv::answer_of(std::uint64_t{5});
  EXPECT_EQ(plain.value_text, "5");
}
