#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lrv::duka {

// A folder name or file-name stem read as a 32-bit decimal number: signed
// with an optional "+" or "-" for years, unsigned with an optional "+" for
// months, days and hours. Anything else is not a number.
std::optional<int32_t> signed_name_number(std::string_view text);
std::optional<uint32_t> unsigned_name_number(std::string_view text);

}  // namespace lrv::duka
