#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// What must always hold of a reader's answer; a breach ends the run as a finding.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// An oracle's answer: the rule the reader's answer broke, or empty; a broken rule is a finding.
#define FUZZ_HOLDS(breach)                                                                  \
  do {                                                                                      \
    const std::string broken_rule = (breach);                                               \
    if (!broken_rule.empty()) {                                                             \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, broken_rule.c_str()); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)
