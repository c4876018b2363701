#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "fake_settings.h"
#include "tests/mql5_model/model_terminal.h"

namespace lrv::fake {

// Whether the UTF-16LE "/config:" file starts the script "LRV\<name>".
bool config_runs_script(const std::string& config_path, const std::string& name);

// Whether the compiled script in data_dir/MQL5/Scripts/LRV is the build of `name` the fake knows
// (compiler.h); true without a "data_dir" setting.
bool script_compiled(const FakeSettings& settings, const std::string& name);

// $APPDATA/MetaQuotes/Terminal/Common/Files; none without APPDATA.
std::optional<std::filesystem::path> fake_common_dir();

// A model terminal on this common folder and the data folder's MQL5/Files sandbox (beside the
// program without a "data_dir" setting), its account "symbols_login" (default 1234567) on
// "symbols_server" (default FakeBroker-Demo). Its Sleep waits nothing, unless "real_sleep" = 1.
mql5::Terminal model_terminal(const FakeSettings& settings, const std::filesystem::path& common);

std::string read_bytes(const std::filesystem::path& path);

}  // namespace lrv::fake
