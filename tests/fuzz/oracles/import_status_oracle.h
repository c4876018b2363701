#pragma once

#include <optional>
#include <string>

#include "rules.h"
#include "tester/import_status.h"
#include "text_rules.h"

namespace lrv::fuzzing {

// The history-import script's done file read as a status.
inline std::string import_done_breach(const tester::ImportStatus& status) {
  Rules rules;
  rules.check(trimmed_utf8(status.message), "the message is trimmed UTF-8");
  rules.check(!status.ok || status.message.starts_with("OK"), "a status that is ok says \"OK\" first");
  rules.check(!status.ok || status.message.find(" (errors ") == std::string::npos,
              "a status that is ok reports no failed batch");
  return rules.broken();
}

// The history-import script's stage file read as its stage.
inline std::string import_stage_breach(const std::optional<std::string>& stage) {
  Rules rules;
  if (stage) {
    rules.check(!stage->empty(), "a stage is not empty");
    rules.check(trimmed_utf8(*stage), "a stage is trimmed UTF-8");
  }
  return rules.broken();
}

}  // namespace lrv::fuzzing
