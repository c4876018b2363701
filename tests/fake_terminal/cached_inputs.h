#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lrv::fake {

using InputRows = std::vector<std::pair<std::string, std::string>>;

// The inputs of the tester's cached ".set" text: each name with its value,
// the "||" optimisation fields left out.
InputRows cached_set_inputs(const std::string& text);

// The ".set" text the tester caches after a run on these inputs: each line
// "name=value||start||step||stop||Y/N", the fields of the old text kept, else
// the value as start and stop with step 1 and "N".
std::string cached_set_text(const InputRows& used, const std::string& old_text);

}  // namespace lrv::fake
