#include "tester/ea_param.h"

namespace lrv::tester {

bool operator==(const EaParam& a, const EaParam& b) {
  return a.name == b.name && a.value == b.value && a.kind == b.kind && a.ptype == b.ptype;
}

nlohmann::ordered_json serialize_ea_param(const EaParam& param) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = param.name;
  out["value"] = param.value;
  out["kind"] = param.kind;
  out["ptype"] = param.ptype;
  return out;
}

}  // namespace lrv::tester
