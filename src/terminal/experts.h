#pragma once

#include <string>
#include <vector>

#include "terminal/discovery_records.h"

namespace lrv::discovery {

// Every ".ex5" file below dataDir/MQL5/Experts, sorted by lower-case
// rel_path. Folder links are followed, but never back into a folder that is
// already being walked.
std::vector<ExpertEntry> list_experts(const std::string& data_dir);

}  // namespace lrv::discovery
