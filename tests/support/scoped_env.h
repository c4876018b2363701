/*
 * Saves a variable's old state and restores it at destruction, so scopes on one name must end in
 * reverse order.
 */
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace lrv::testing {

// Sets (or with none, unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied first, since the setenv below may invalidate the pointer from getenv.
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  // None when the variable was absent, as distinct from set but empty.
  std::optional<std::string> old_;
};

}  // namespace lrv::testing
