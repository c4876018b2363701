#include "lib/command_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using lrv::EaParamIn;
using lrv::HistoryRange;
using lrv::TradeIn;
using lrv::host::CommandCall;
using nlohmann::json;

namespace {

// Reads key "k" of command "cmd" from arguments given as JSON text (parsed as
// the host parses them); answers "ok" or the failure text.
template <class T>
std::string outcome(const std::string& args, const char* key = "k", bool bytes = false) {
  CommandCall call{"cmd", json::parse(args), bytes, {}};
  auto r = lrv::read_command_arg<T>(call, "cmd", key);
  return r.ok() ? "ok" : r.error();
}

template <class T>
T value_of(const std::string& args, const char* key = "k") {
  CommandCall call{"cmd", json::parse(args), false, {}};
  auto r = lrv::read_command_arg<T>(call, "cmd", key);
  EXPECT_TRUE(r.ok()) << args << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : T{};
}

std::string refused(const std::string& detail) { return "invalid args `k` for command `cmd`: " + detail; }

struct Case {
  std::string args;
  std::string expected;  // "ok" or the whole failure text
};

template <class T>
void check_cases(const char* kind, const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome<T>(c.args), c.expected) << kind << " " << c.args;
}

const std::string missing = refused("command cmd missing required key k");

}  // namespace

TEST(CommandArgs, ExampleTextOfAMissingKey) {
  CommandCall call{"kill_backtest", json::object(), false, {}};
  auto r = lrv::read_command_arg<std::uint32_t>(call, "kill_backtest", "pid");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "invalid args `pid` for command `kill_backtest`: command kill_backtest missing required key pid");
}

TEST(CommandArgs, UnsignedIntegers) {
  check_cases<std::uint64_t>(
      "u64", {
                 {R"({"k": 5})", "ok"},
                 {R"({"k": 0})", "ok"},
                 {R"({"k": 18446744073709551615})", "ok"},
                 {R"({"k": 5.0})", refused("invalid type: floating point `5.0`, expected u64")},
                 {R"({"k": 1e3})", refused("invalid type: floating point `1000.0`, expected u64")},
                 {R"({"k": 18446744073709551616})",
                  refused("invalid type: floating point `18446744073709552000.0`, expected u64")},
                 {R"({"k": -5})", refused("invalid value: integer `-5`, expected u64")},
                 {R"({"k": "5"})", refused("invalid type: string \"5\", expected u64")},
                 {R"({"k": null})", refused("invalid type: null, expected u64")},
                 {R"({"k": true})", refused("invalid type: boolean `true`, expected u64")},
                 {R"({"k": [5]})", refused("invalid type: sequence, expected u64")},
                 {R"({"k": {}})", refused("invalid type: map, expected u64")},
                 {R"({})", missing},
             });
  check_cases<std::uint32_t>(
      "u32", {
                 {R"({"k": 4294967295})", "ok"},
                 {R"({"k": 4294967296})", refused("invalid value: integer `4294967296`, expected u32")},
                 {R"({"k": -1})", refused("invalid value: integer `-1`, expected u32")},
                 {R"({"k": 1000.5})", refused("invalid type: floating point `1000.5`, expected u32")},
             });
  EXPECT_EQ(value_of<std::uint64_t>(R"({"k": 18446744073709551615})"), UINT64_MAX);
  EXPECT_EQ(value_of<std::uint32_t>(R"({"k": 4294967295})"), UINT32_MAX);
}

TEST(CommandArgs, SignedIntegers) {
  check_cases<std::int32_t>(
      "i32", {
                 {R"({"k": -2147483648})", "ok"},
                 {R"({"k": 2147483647})", "ok"},
                 {R"({"k": 2147483648})", refused("invalid value: integer `2147483648`, expected i32")},
                 {R"({"k": -2147483649})", refused("invalid value: integer `-2147483649`, expected i32")},
                 {R"({"k": -3.0})", refused("invalid type: floating point `-3.0`, expected i32")},
             });
  check_cases<std::int64_t>(
      "i64", {
                 {R"({"k": -9223372036854775808})", "ok"},
                 {R"({"k": 9223372036854775807})", "ok"},
                 {R"({"k": 9223372036854775808})",
                  refused("invalid value: integer `9223372036854775808`, expected i64")},
                 {R"({"k": 1e-7})", refused("invalid type: floating point `0.0000001`, expected i64")},
             });
  EXPECT_EQ(value_of<std::int64_t>(R"({"k": -9223372036854775808})"), INT64_MIN);
  EXPECT_EQ(value_of<std::int32_t>(R"({"k": -7})"), -7);
}

TEST(CommandArgs, NumbersBooleansAndTexts) {
  check_cases<double>("f64", {
                                 {R"({"k": 1000.5})", "ok"},
                                 {R"({"k": 7})", "ok"},
                                 {R"({"k": -1e300})", "ok"},
                                 {R"({"k": null})", refused("invalid type: null, expected f64")},
                                 {R"({"k": "1"})", refused("invalid type: string \"1\", expected f64")},
                             });
  EXPECT_EQ(value_of<double>(R"({"k": 7})"), 7.0);
  check_cases<bool>("bool",
                    {
                        {R"({"k": false})", "ok"},
                        {R"({"k": 1})", refused("invalid type: integer `1`, expected a boolean")},
                        {R"({"k": "true"})", refused("invalid type: string \"true\", expected a boolean")},
                    });
  check_cases<std::string>(
      "text", {
                  {R"({"k": ""})", "ok"},
                  {R"({"k": null})", refused("invalid type: null, expected a string")},
                  {R"({"k": 5})", refused("invalid type: integer `5`, expected a string")},
                  {R"({"k": -0.5})", refused("invalid type: floating point `-0.5`, expected a string")},
              });
  EXPECT_EQ(value_of<std::string>(R"({"k": "a \"b\" ü"})"), "a \"b\" ü");
}

TEST(CommandArgs, StringsAreDescribedEscaped) {
  EXPECT_EQ(outcome<std::uint32_t>(R"({"k": "a\"b\\c\n\t\u0001é"})"),
            refused("invalid type: string \"a\\\"b\\\\c\\n\\t\\u{1}é\", expected u32"));
}

TEST(CommandArgs, OptionalKindsReadNullAndAbsenceAsNone) {
  using OptText = std::optional<std::string>;
  using OptInt = std::optional<std::int64_t>;
  EXPECT_EQ(value_of<OptText>(R"({})"), std::nullopt);
  EXPECT_EQ(value_of<OptText>(R"({"k": null})"), std::nullopt);
  EXPECT_EQ(value_of<OptText>(R"({"k": ""})"), OptText(""));
  EXPECT_EQ(value_of<OptInt>(R"({"k": null})"), std::nullopt);
  EXPECT_EQ(value_of<OptInt>(R"({"k": -4})"), OptInt(-4));
  EXPECT_EQ(outcome<OptText>(R"({"k": 5})"), refused("invalid type: integer `5`, expected a string"));
  EXPECT_EQ(outcome<OptInt>(R"({"k": 1.5})"), refused("invalid type: floating point `1.5`, expected i64"));
}

TEST(CommandArgs, KeysAreExactAndOthersIgnored) {
  EXPECT_EQ(outcome<std::string>(R"({"DestDir": "x"})", "destDir"),
            "invalid args `destDir` for command `cmd`: command cmd missing required key destDir");
  EXPECT_EQ(outcome<std::string>(R"({"destdir": "x"})", "destDir"),
            "invalid args `destDir` for command `cmd`: command cmd missing required key destDir");
  EXPECT_EQ(value_of<std::uint64_t>(R"({"k": 3, "extra": [1, {"a": null}], "K": "no"})"), 3u);
}

TEST(CommandArgs, ArgumentsThatAreNoObjectHoldNoKeys) {
  for (const char* args : {"null", "[1, 2]", "\"k\"", "5"}) {
    EXPECT_EQ(outcome<std::string>(args), missing) << args;
    EXPECT_EQ(value_of<std::optional<std::string>>(args), std::nullopt) << args;
  }
}

TEST(CommandArgs, BytesPayloadIsRefusedForEveryKind) {
  std::string text = refused("command cmd expected a value for key k but the IPC call used a bytes payload");
  EXPECT_EQ(outcome<std::string>(R"({"k": "x"})", "k", true), text);
  EXPECT_EQ(outcome<std::optional<std::string>>(R"({})", "k", true), text);
}

TEST(CommandArgs, ListsOfTexts) {
  check_cases<std::vector<std::string>>(
      "[text]", {
                    {R"({"k": []})", "ok"},
                    {R"({"k": ["a", ""]})", "ok"},
                    {R"({"k": null})", refused("invalid type: null, expected a sequence")},
                    {R"({"k": "a"})", refused("invalid type: string \"a\", expected a sequence")},
                    {R"({"k": ["a", 1, null]})", refused("invalid type: integer `1`, expected a string")},
                });
  EXPECT_EQ(value_of<std::vector<std::string>>(R"({"k": ["b", "a"]})"), (std::vector<std::string>{"b", "a"}));
}

TEST(CommandArgs, Ranges) {
  check_cases<std::vector<HistoryRange>>(
      "[range]",
      {
          {R"({"k": []})", "ok"},
          {R"({"k": [["EURUSD", 1, -2]]})", "ok"},
          {R"({"k": [["EURUSD", 1]]})", refused("invalid length 2, expected a tuple of size 3")},
          {R"({"k": [[]]})", refused("invalid length 0, expected a tuple of size 3")},
          {R"({"k": [["EURUSD", 1, 2, 3]]})", refused("invalid length 4, expected fewer elements in array")},
          {R"({"k": [["EURUSD", 1.5, 2]]})", refused("invalid type: floating point `1.5`, expected i64")},
          {R"({"k": [[5, 1, 2]]})", refused("invalid type: integer `5`, expected a string")},
          {R"({"k": ["EURUSD"]})", refused("invalid type: string \"EURUSD\", expected a tuple of size 3")},
          {R"({"k": [{"feed": "x"}]})", refused("invalid type: map, expected a tuple of size 3")},
      });
  auto ranges = value_of<std::vector<HistoryRange>>(R"({"k": [["EURUSD", 1, -2], ["GBPUSD", 3, 4]]})");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].feed, "EURUSD");
  EXPECT_EQ(ranges[0].start_ms, 1);
  EXPECT_EQ(ranges[0].end_ms, -2);
  EXPECT_EQ(ranges[1].feed, "GBPUSD");
}

TEST(CommandArgs, RecordLists) {
  const std::string trade = R"({"ticket":1,"symbol":"EURUSD","dir":1,"volume":0.1,"open_ms":10,
                                "open_price":1.1,"close_ms":20,"close_price":1.2,"pl":5})";
  check_cases<std::vector<TradeIn>>(
      "[TradeIn]", {
                       {R"({"k": []})", "ok"},
                       {R"({"k": [)" + trade + "]}", "ok"},
                       {R"({"k": null})", refused("invalid type: null, expected a sequence")},
                       {R"({"k": [)" + trade + R"(, {}]})", refused("missing field `ticket`")},
                   });
  check_cases<std::vector<std::vector<TradeIn>>>(
      "[[TradeIn]]", {
                         {R"({"k": [[], [)" + trade + "]]}", "ok"},
                         {R"({"k": [)" + trade + "]}", refused("invalid type: map, expected a sequence")},
                     });
  check_cases<std::vector<EaParamIn>>(
      "[EaParamIn]",
      {
          {R"({"k": [["a", "1"], {"name": "b", "value": ""}]})", "ok"},
          {R"({"k": [["a"]]})", refused("invalid length 1, expected struct EaParamIn with 3 elements")},
      });
  auto components =
      value_of<std::vector<std::vector<TradeIn>>>(R"({"k": [[], [)" + trade + "," + trade + "]]}");
  ASSERT_EQ(components.size(), 2u);
  EXPECT_TRUE(components[0].empty());
  EXPECT_EQ(components[1].size(), 2u);
}
