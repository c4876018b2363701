/*
 * Writes an ordered JSON value as compact text and packs it into a successful answer. The
 * recursive writer handles floats, arrays and objects itself and leaves other values and the
 * object keys to the library's dump.
 */
#include "lib/answer_json.h"

#include <charconv>
#include <cmath>

namespace lrv {

namespace {

std::string plain_text(const AnswerJson& v) {
  return v.dump(-1, ' ', false, AnswerJson::error_handler_t::replace);
}

void write(const AnswerJson& v, std::string& out) {
  switch (v.type()) {
    case AnswerJson::value_t::number_float: {
      double d = v.get<double>();
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      char buf[64];
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
      out += text;
      // A whole number keeps a mark of being a float: 5.0 comes out of to_chars as "5" and is
      // written "5.0", while 100000.0 comes out as "1e+05" and stays so.
      if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
      return;
    }
    case AnswerJson::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        write(item, out);
      }
      out += ']';
      return;
    }
    case AnswerJson::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        out += plain_text(AnswerJson(key));
        out += ':';
        write(item, out);
      }
      out += '}';
      return;
    }
    default:
      out += plain_text(v);
  }
}

}  // namespace

std::string answer_text(const AnswerJson& value) {
  std::string out;
  write(value, out);
  return out;
}

host::Answer answer_success(const AnswerJson& value) {
  // The plain json type sorts object keys, so the declared field order survives only in
  // value_text.
  host::Answer answer = host::success(nlohmann::json(value));
  answer.value_text = answer_text(value);
  return answer;
}

}  // namespace lrv
