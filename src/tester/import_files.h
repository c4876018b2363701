#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "duka/cache/cache_files.h"

namespace lrv::tester {

// Whether `kind` imports one-minute bars: exactly "bars" or "m1".
bool is_bars_import(std::string_view kind);

// The custom-symbol name with each of / \ : * ? " < > | turned into "_".
std::string sanitized_symbol_name(std::string_view symbol_name);

// "lrv_import_{sanitised name}.csv".
std::string import_csv_name(std::string_view symbol_name);

// "ms;bid;ask;volume\r\n": prices with `digits` decimals, the bid volume with 2.
std::string import_tick_line(std::int64_t local_ms, const duka::Tick& tick, std::uint32_t digits);

// "seconds;open;high;low;close;volume\r\n": prices with `digits` decimals.
std::string import_bar_line(std::int64_t local_seconds, const duka::M1Bar& bar, std::uint32_t digits);

// The lines of "lrv_import_params.txt", each ended by CR LF: first "run=<run>", the name the script's
// done file gives, then the seven values.
std::string import_params_text(std::uint64_t run, std::string_view symbol_name, std::string_view group,
                               std::string_view reference, std::string_view csv_name, bool bars,
                               std::uint32_t digits, bool force);

// "lrv_import.ini": the chart symbol is the trimmed reference or "EURUSD";
// "[Common]" only for a non-blank login, "Server=" only with it. CR LF ends.
std::string import_config_text(std::string_view reference, const std::optional<std::string>& login,
                               const std::optional<std::string>& server);

}  // namespace lrv::tester
