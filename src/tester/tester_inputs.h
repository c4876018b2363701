#pragma once

#include <string>
#include <vector>

#include "lib/arg_records.h"
#include "lib/result.h"
#include "tester/ea_param.h"

namespace lrv::tester {

// dataDir/MQL5/Profiles/Tester
std::string tester_profile_folder(const std::string& data_dir);

// The expert's inputs as the tester last saved them: its cached ".set" file,
// else the [TesterInputs] section of its newest ".ini" file; empty otherwise.
std::vector<EaParam> read_ea_inputs(const std::string& data_dir, const std::string& expert_name);

// Writes the expert's cached ".set" file, first keeping the file it replaces
// as ".set.lrvbak" when no backup exists yet; a value without "||" fields
// keeps the start, step, stop and Y/N fields of the replaced file. Answers the
// path written.
Result<std::string> write_tester_cache_set(const std::string& data_dir, const std::string& expert_name,
                                           const std::vector<EaParamIn>& params);

}  // namespace lrv::tester
