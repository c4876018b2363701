#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "lib/answer_json.h"

namespace lrv::tester {

// One input row of an expert as the core answers it.
struct EaParam {
  std::string name;
  std::string value;
  std::string kind;   // "param" or "group"
  std::string ptype;  // "bool", "int", "double" or "string"
};

bool operator==(const EaParam& a, const EaParam& b);

// {"name", "value", "kind", "ptype"} in that order.
nlohmann::ordered_json serialize_ea_param(const EaParam& param);

inline AnswerJson to_answer(const EaParam& param) { return serialize_ea_param(param); }

}  // namespace lrv::tester
