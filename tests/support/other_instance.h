#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace lrv::testing {

// Runs `steps` in a child process (a second instance of the program, or the program before it was
// killed or started again) and waits for it; true when every step there held. What the child
// learnt is gone with it: only what it left on disk remains.
inline bool in_other_instance(const std::function<bool()>& steps) {
  pid_t child = fork();
  if (child == 0) _exit(steps() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lrv::testing
