#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.h"

namespace lrv {

// One closed trade as the page sends it.
struct TradeIn {
  std::int64_t ticket = 0;
  std::string symbol;
  double dir = 0;
  double volume = 0;
  std::int64_t open_ms = 0;
  double open_price = 0;
  std::int64_t close_ms = 0;
  double close_price = 0;
  double pl = 0;
};

// One expert input as the page sends it; kind "group" marks a heading row.
struct EaParamIn {
  std::string name;
  std::string value;
  std::string kind;
};

// One history range: feed symbol, start and end in Unix milliseconds.
struct HistoryRange {
  std::string feed;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// A record from a JSON object (by key) or array (by position), with the
// refusal texts of the JSON reader.
Result<TradeIn> read_trade_in(const nlohmann::json& value);
Result<EaParamIn> read_ea_param_in(const nlohmann::json& value);

// A range from an array of exactly a string and two integers.
Result<HistoryRange> read_history_range(const nlohmann::json& value);

// The same as element readers for list arguments (see json_read.h).
bool read_json(const nlohmann::json& value, TradeIn& out, std::string& refusal);
bool read_json(const nlohmann::json& value, EaParamIn& out, std::string& refusal);
bool read_json(const nlohmann::json& value, HistoryRange& out, std::string& refusal);

}  // namespace lrv
