#pragma once

#include <string>
#include <string_view>

namespace lrv::fuzzing {

// The rules one answer of a reader must hold, stated in order: `broken()` is the first that does
// not hold, or empty when all do. An oracle is a plain function of the input and the reader's
// answer that answers `broken()`, so a test can hand it wrong answers.
class Rules {
 public:
  Rules& check(bool holds, std::string_view rule) {
    if (!holds && broken_.empty()) broken_ = rule;
    return *this;
  }
  const std::string& broken() const { return broken_; }

 private:
  std::string broken_;
};

}  // namespace lrv::fuzzing
