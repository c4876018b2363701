#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "code_page.h"
#include "fake_settings.h"

namespace lrv::fake {

// Whether the UTF-16LE "/config:" file starts the script "LRV\<name>".
bool config_runs_script(const std::string& config_path, const std::string& name);

// Whether the compiled script exists in data_dir/MQL5/Scripts/LRV (true without a "data_dir" setting).
bool script_compiled(const FakeSettings& settings, const std::string& name);

// The code page the compiled script opens its files in (UTF-8 without a "data_dir" setting).
CodePage script_code_page(const FakeSettings& settings, const std::string& name);

// A number the compiler noted of the script (script_notes.h); `fallback`
// without a "data_dir" setting or such a note.
long script_note(const FakeSettings& settings, const std::string& name, const std::string& key,
                 long fallback);

// $APPDATA/MetaQuotes/Terminal/Common/Files; none without APPDATA.
std::optional<std::filesystem::path> fake_common_dir();

std::string read_bytes(const std::filesystem::path& path);

}  // namespace lrv::fake
