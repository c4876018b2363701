#include "lib/arg_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lrv::read_ea_param_in;
using lrv::read_trade_in;
using nlohmann::json;

namespace {

const char* full_trade = R"({"ticket": -12, "symbol": "EURUSD", "dir": 1, "volume": 0.25, "open_ms": 1000,
                              "open_price": 1.5, "close_ms": 2000, "close_price": 1.25, "pl": -3.5})";

std::string trade_refusal(const std::string& text) {
  auto r = read_trade_in(json::parse(text));
  return r.ok() ? "ok" : r.error();
}

std::string param_refusal(const std::string& text) {
  auto r = read_ea_param_in(json::parse(text));
  return r.ok() ? "ok" : r.error();
}

// The full trade with one member replaced (or removed when `value` is empty).
std::string trade_with(const std::string& key, const std::string& value) {
  json t = json::parse(full_trade);
  if (value.empty()) {
    t.erase(key);
  } else {
    t[key] = json::parse(value);
  }
  return t.dump();
}

}  // namespace

TEST(TradeIn, ObjectFormReadsEveryMember) {
  auto r = read_trade_in(json::parse(full_trade));
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& t = r.value();
  EXPECT_EQ(t.ticket, -12);
  EXPECT_EQ(t.symbol, "EURUSD");
  EXPECT_EQ(t.dir, 1.0);
  EXPECT_EQ(t.volume, 0.25);
  EXPECT_EQ(t.open_ms, 1000);
  EXPECT_EQ(t.open_price, 1.5);
  EXPECT_EQ(t.close_ms, 2000);
  EXPECT_EQ(t.close_price, 1.25);
  EXPECT_EQ(t.pl, -3.5);
}

TEST(TradeIn, ObjectFormRefusals) {
  struct Case {
    std::string text;
    std::string expected;
  };
  std::vector<Case> cases = {
      {trade_with("comment", R"({"any": [1]})"), "ok"},
      {trade_with("ticket", "12"), "ok"},
      {trade_with("ticket", "12.0"), "invalid type: floating point `12.0`, expected i64"},
      {trade_with("ticket", "1e3"), "invalid type: floating point `1000.0`, expected i64"},
      {trade_with("open_ms", "9223372036854775808"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {trade_with("dir", "\"1\""), "invalid type: string \"1\", expected f64"},
      {trade_with("pl", "null"), "invalid type: null, expected f64"},
      {trade_with("symbol", "5"), "invalid type: integer `5`, expected a string"},
      {trade_with("openMs", "5"), "ok"},
      {trade_with("open_ms", ""), "missing field `open_ms`"},
      {"{}", "missing field `ticket`"},
      {R"({"symbol": "x"})", "missing field `ticket`"},
      // Members are looked at in key order: "dir" sorts before "ticket".
      {R"({"ticket": "t", "dir": "d"})", "invalid type: string \"d\", expected f64"},
      {R"({"ticket": "t"})", "invalid type: string \"t\", expected i64"},
      {"7", "invalid type: integer `7`, expected struct TradeIn"},
      {"null", "invalid type: null, expected struct TradeIn"},
      {"\"x\"", "invalid type: string \"x\", expected struct TradeIn"},
  };
  for (const auto& c : cases) EXPECT_EQ(trade_refusal(c.text), c.expected) << c.text;
}

TEST(TradeIn, LastOfRepeatedKeysIsRead) {
  auto r = read_trade_in(json::parse(std::string(R"({"pl": "bad", )") + (full_trade + 1)));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().pl, -3.5);
}

TEST(TradeIn, ArrayForm) {
  const std::string nine = R"([1, "EURUSD", -1, 0.5, 10, 1.1, 20, 1.2, 3])";
  auto r = read_trade_in(json::parse(nine));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().dir, -1.0);
  EXPECT_EQ(r.value().close_ms, 20);
  EXPECT_EQ(r.value().pl, 3.0);
  struct Case {
    std::string text;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"[]", "invalid length 0, expected struct TradeIn with 9 elements"},
      {R"([1, "EURUSD", -1, 0.5, 10, 1.1, 20, 1.2])",
       "invalid length 8, expected struct TradeIn with 9 elements"},
      {R"([1, "EURUSD", -1, 0.5, 10, 1.1, 20, 1.2, 3, "extra"])",
       "invalid length 10, expected fewer elements in array"},
      {R"([1.0, "EURUSD"])", "invalid type: floating point `1.0`, expected i64"},
      {R"([1, 2, 3])", "invalid type: integer `2`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(trade_refusal(c.text), c.expected) << c.text;
}

TEST(EaParamIn, BothForms) {
  auto two = read_ea_param_in(json::parse(R"(["Lots", "0.1"])"));
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.value().name, "Lots");
  EXPECT_EQ(two.value().value, "0.1");
  EXPECT_EQ(two.value().kind, "");
  auto three = read_ea_param_in(json::parse(R"(["  Head ", "", "group"])"));
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(three.value().name, "  Head ");
  EXPECT_EQ(three.value().kind, "group");
  auto object = read_ea_param_in(json::parse(R"({"value": "x", "name": "n", "other": null})"));
  ASSERT_TRUE(object.ok());
  EXPECT_EQ(object.value().name, "n");
  EXPECT_EQ(object.value().kind, "");

  struct Case {
    std::string text;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"{}", "missing field `name`"},
      {R"({"name": "n"})", "missing field `value`"},
      {R"({"name": "n", "value": "v", "kind": null})", "invalid type: null, expected a string"},
      {R"({"name": "n", "value": 1})", "invalid type: integer `1`, expected a string"},
      {R"(["a"])", "invalid length 1, expected struct EaParamIn with 3 elements"},
      {"[]", "invalid length 0, expected struct EaParamIn with 3 elements"},
      {R"(["a", "b", "c", "d"])", "invalid length 4, expected fewer elements in array"},
      {R"(["a", "b", null])", "invalid type: null, expected a string"},
      {"true", "invalid type: boolean `true`, expected struct EaParamIn"},
  };
  for (const auto& c : cases) EXPECT_EQ(param_refusal(c.text), c.expected) << c.text;
}
