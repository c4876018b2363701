// The JSON argument readers: any call text gives each kind of argument, the value given itself, or
// the reader's own refusal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "host/wire_text.h"
#include "lib/arg_records.h"
#include "lib/command_args.h"
#include "oracles/command_args_oracle.h"

namespace {

template <class T>
void read_as(const lrv::host::CommandCall& call) {
  FUZZ_HOLDS(lrv::fuzzing::command_arg_breach(call.args.at("value"),
                                              lrv::read_command_arg<T>(call, "fuzz_command", "value")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The transports refuse a call text nested too deep before they parse it.
  if (lrv::host::depth_refusal(text)) return 0;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  lrv::host::CommandCall call{"fuzz_command", {{"value", std::move(value)}}, false, {}, {}};
  read_as<std::string>(call);
  read_as<std::optional<std::string>>(call);
  read_as<std::uint32_t>(call);
  read_as<std::int32_t>(call);
  read_as<std::uint64_t>(call);
  read_as<std::int64_t>(call);
  read_as<std::optional<std::int64_t>>(call);
  read_as<double>(call);
  read_as<bool>(call);
  read_as<std::vector<std::string>>(call);
  read_as<std::vector<lrv::EaParamIn>>(call);
  read_as<std::vector<lrv::TradeIn>>(call);
  read_as<std::vector<std::vector<lrv::TradeIn>>>(call);
  read_as<std::vector<lrv::HistoryRange>>(call);
  return 0;
}
