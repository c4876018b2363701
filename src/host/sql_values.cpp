/*
 * Translates between JSON and SQLite: array values become bound parameters, and result rows become
 * JSON text. Binding runs in two halves, names to positions and positions to values, which
 * bind_values chains for a single use. For output, the RowWriter constructor escapes the column
 * names into ready-made keys, and append_row alternates those keys with the values of the row the
 * statement currently stands on. Nothing is built as a JSON tree on the way out; the text grows
 * directly in the caller's string.
 */
#include "host/sql_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace lrv::host {

namespace {

// The 1-based value position that a placeholder names, 0 for a name of another form.
std::size_t placeholder_position(const char* name, int index) {
  // A plain "?" has no name in SQLite, so its own index serves as its position.
  if (!name) return static_cast<std::size_t>(index);
  std::string_view n(name);
  if (n.size() < 2 || (n[0] != '$' && n[0] != '?') || n.size() > 10) return 0;
  std::size_t position = 0;
  for (char c : n.substr(1)) {
    if (c < '0' || c > '9') return 0;
    // Builds the number digit by digit: "$12" gives 1, then 1 * 10 + 2 = 12. The length limit
    // above allows nine digits, which cannot overflow.
    position = position * 10 + static_cast<std::size_t>(c - '0');
  }
  return position;
}

// The UTF-8 sequence that starts at `p`: its length and whether it is well-formed. An ill-formed
// one is its lead byte and the continuation bytes that still fitted (the maximal subpart), which
// one U+FFFD stands for.
struct Utf8Sequence {
  std::size_t length;
  bool well_formed;
};

Utf8Sequence read_utf8(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  // The bytes 80 to C1 and F5 to FF cannot start a sequence; they get length 0 and are reported as
  // one ill-formed byte, so the reader still moves on.
  const std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
  if (length == 0) return {1, false};
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  // ED followed by A0 or more would encode a surrogate, and F4 followed by 90 or more a code point
  // past U+10FFFF, hence the lower ceilings for these two leads.
  const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  std::size_t k = 1;
  while (k < length && k < left && p[k] >= (k == 1 ? low : 0x80) && p[k] <= (k == 1 ? high : 0xBF)) ++k;
  return {k, k == length};
}

// The shortest text that reads back as the same double, with ".0" on a whole number.
void append_double(std::string& out, double value) {
  // JSON has no notation for an infinity or a NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char number[32];
  auto end = std::to_chars(number, number + sizeof number, value).ptr;
  std::string_view text(number, static_cast<std::size_t>(end - number));
  out += text;
  // The suffix keeps a REAL recognisable as one: 5 becomes "5.0" and not the "5" of an INTEGER.
  // Text such as "1e+22" is left alone, as "1e+22.0" would not be valid JSON.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

int bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  // The length is passed explicitly, so a NUL inside the text does not end it, and SQLite makes
  // its own copy, so the string may be a temporary.
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bind_value(sqlite3_stmt* stmt, int index, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::boolean:
      return sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
    case Type::number_integer:
      return sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
    case Type::number_unsigned: {
      auto u = value.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
      return sqlite3_bind_double(stmt, index, static_cast<double>(u));
    }
    case Type::number_float:
      return sqlite3_bind_double(stmt, index, value.get<double>());
    case Type::string:
      return bind_text(stmt, index, value.get_ref<const std::string&>());
    case Type::array:
    case Type::object:
      // Nested arrays and objects have no SQLite type and are stored as their JSON text: [1,2]
      // binds as the text "[1,2]".
      return bind_text(stmt, index, value.dump());
    default:
      return sqlite3_bind_null(stmt, index);
  }
}

}  // namespace

std::optional<std::string> placeholder_positions(sqlite3_stmt* stmt, std::vector<std::size_t>& positions) {
  int count = sqlite3_bind_parameter_count(stmt);
  // Replaces whatever the vector held, so the same one can be passed again for another statement.
  positions.assign(static_cast<std::size_t>(count), 0);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt, index);
    std::size_t position = placeholder_position(name, index);
    if (position == 0)
      return "unsupported placeholder " + std::string(name) + ": values are bound as $1, $2, ...";
    positions[static_cast<std::size_t>(index - 1)] = position;
  }
  return std::nullopt;
}

// Expects positions that placeholder_positions filled without an error for this same statement. A
// statement that has been stepped must be reset before it is bound again, or SQLite refuses the
// call.
std::optional<std::string> bind_positions(sqlite3_stmt* stmt, const std::vector<std::size_t>& positions,
                                          const nlohmann::json& values) {
  for (std::size_t i = 0; i < positions.size(); ++i) {
    int index = static_cast<int>(i + 1);
    std::size_t position = positions[i];
    int rc = position <= values.size() ? bind_value(stmt, index, values[position - 1])
                                       : sqlite3_bind_null(stmt, index);
    // Stops at the first failure, leaving the earlier placeholders bound.
    if (rc != SQLITE_OK) return std::string(sqlite3_errmsg(sqlite3_db_handle(stmt)));
  }
  return std::nullopt;
}

std::optional<std::string> bind_values(sqlite3_stmt* stmt, const nlohmann::json& values) {
  std::vector<std::size_t> positions;
  if (auto error = placeholder_positions(stmt, positions)) return error;
  return bind_positions(stmt, positions, values);
}

void append_json_text(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out += '"';
  std::size_t i = 0;
  while (i < n) {
    std::size_t plain = i;
    while (plain < n && p[plain] >= 0x20 && p[plain] < 0x80 && p[plain] != '"' && p[plain] != '\\') ++plain;
    out.append(text.data() + i, plain - i);
    i = plain;
    if (i == n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
      }
      ++i;
      continue;
    }
    const Utf8Sequence sequence = read_utf8(p + i, n - i);
    if (sequence.well_formed)
      out.append(text.data() + i, sequence.length);
    else
      out += replacement;
    // The length is at least 1 even for a bad lead byte, so the loop always advances.
    i += sequence.length;
  }
  out += '"';
}

RowWriter::RowWriter(sqlite3_stmt* stmt) : stmt_(stmt) {
  int columns = sqlite3_column_count(stmt);
  for (int i = 0; i < columns; ++i) {
    std::string key(i == 0 ? "{" : ",");
    const char* name = sqlite3_column_name(stmt, i);
    // SQLite returns a null name when it runs out of memory; the key is then the empty string.
    append_json_text(key, name ? name : "");
    key += ':';
    keys_.push_back(std::move(key));
  }
}

// The statement must stand on a row, that is, its last step returned SQLITE_ROW. The text is
// appended without a separator, so commas between rows are up to the caller.
void RowWriter::append_row(std::string& out) const {
  if (keys_.empty()) {
    out += "{}";
    return;
  }
  char number[32];
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    out += keys_[i];
    const int column = static_cast<int>(i);
    switch (sqlite3_column_type(stmt_, column)) {
      case SQLITE_INTEGER: {
        auto end = std::to_chars(number, number + sizeof number, sqlite3_column_int64(stmt_, column)).ptr;
        out.append(number, end);
        break;
      }
      case SQLITE_FLOAT:
        append_double(out, sqlite3_column_double(stmt_, column));
        break;
      case SQLITE_TEXT: {
        // Reading the text comes first, since it can change the encoding and with it the byte
        // count read next.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        append_json_text(
            out, std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))));
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
        int size = sqlite3_column_bytes(stmt_, column);
        out += '[';
        for (int b = 0; b < size; ++b) {
          if (b > 0) out += ',';
          auto end = std::to_chars(number, number + sizeof number, unsigned{bytes[b]}).ptr;
          out.append(number, end);
        }
        out += ']';
        break;
      }
      default:
        out += "null";
    }
  }
  out += '}';
}

}  // namespace lrv::host
