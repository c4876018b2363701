#pragma once

#include <string>
#include <vector>

#include "lib/arg_records.h"
#include "lib/result.h"
#include "tester/ea_param.h"

namespace lrv::tester {

// dataDir/MQL5/Presets
std::string preset_folder(const std::string& data_dir);

// The rows of the preset `name` + ".set"; empty when it cannot be read or the
// name is not a plain file name.
std::vector<EaParam> read_preset(const std::string& data_dir, const std::string& name);

// The preset names (files ending in ".set") sorted without regard to case.
std::vector<std::string> list_presets(const std::string& data_dir);

// Writes the preset under the trimmed name without its ".set" endings and
// answers the path written.
Result<std::string> save_preset(const std::string& data_dir, const std::string& name,
                                const std::vector<EaParamIn>& params);

// The rows of any ".set" file; empty when it cannot be read.
std::vector<EaParam> read_set_path(const std::string& path);

// Writes a ".set" file at `path`; its folder must exist.
Result<std::nullptr_t> save_set_path(const std::string& path, const std::vector<EaParamIn>& params);

}  // namespace lrv::tester
