/*
 * Moves values between JSON and SQLite in both directions. On the way in, bind_values finds the
 * array position each placeholder takes and then binds by those positions, so a statement run
 * repeatedly can keep the positions and repeat only the second half. On the way out, a RowWriter
 * prepares its keys once per statement, and append_row adds the current row to the caller's
 * string. Each piece of a row is written only after a room check against the cap, so the string
 * does not reallocate by itself. The length helpers must count exactly what the writing code
 * emits.
 */
#include "host/sql/sql_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace lrv::host {

namespace {

// The 1-based value position that a placeholder names, 0 for a name of another form.
std::size_t placeholder_position(const char* name, int index) {
  if (!name) return static_cast<std::size_t>(index);
  std::string_view n(name);
  // Ten characters leave nine digits after the prefix, so the position stays at or below
  // 999,999,999 and cannot overflow. "$0" passes here but still comes out as 0, and is refused
  // like a name of another form.
  if (n.size() < 2 || (n[0] != '$' && n[0] != '?') || n.size() > 10) return 0;
  std::size_t position = 0;
  for (char c : n.substr(1)) {
    if (c < '0' || c > '9') return 0;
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
  const std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
  if (length == 0) return {1, false};
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  // Counts the bytes accepted so far, the lead byte included. For E2 82 41 the loop stops at 41
  // with k = 2, so one U+FFFD stands for two bytes and 41 is read next as a plain character. A
  // sequence cut short by `left` ends the same way.
  std::size_t k = 1;
  while (k < length && k < left && p[k] >= (k == 1 ? low : 0x80) && p[k] <= (k == 1 ? high : 0xBF)) ++k;
  return {k, k == length};
}

// The shortest text that reads back as the same double, with ".0" on a whole number; null for an
// infinity.
std::string_view double_text(char (&number)[32], double value) {
  if (!std::isfinite(value)) return "null";
  // Two bytes are held back for the ".0" that may follow: 5 is written as "5" and becomes "5.0",
  // while "0.5" and "1e+22" stay as they are.
  char* end = std::to_chars(number, number + sizeof number - 2, value).ptr;
  if (std::string_view(number, static_cast<std::size_t>(end - number)).find_first_of(".e") ==
      std::string_view::npos) {
    *end++ = '.';
    *end++ = '0';
  }
  return {number, static_cast<std::size_t>(end - number)};
}

// The length of `text` as append_json_text writes it.
std::size_t json_text_length(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t length = 2;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const Utf8Sequence sequence = read_utf8(p + i, n - i);
      length += sequence.well_formed ? sequence.length : 3;
      i += sequence.length;
      continue;
    }
    const bool short_escape =
        c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f';
    length += c >= 0x20 && !short_escape ? 1 : short_escape ? 2 : 6;
    ++i;
  }
  return length;
}

// The length of a blob written as an array of byte values.
std::size_t blob_length(const unsigned char* bytes, int size) {
  // Brackets and commas first, digits after: the bytes 0, 10 and 255 give 2 + 2 here and 1 + 2 + 3
  // below, the 10 characters of [0,10,255].
  std::size_t length = size > 0 ? 2 + static_cast<std::size_t>(size - 1) : 2;
  for (int b = 0; b < size; ++b) length += bytes[b] >= 100 ? 3 : bytes[b] >= 10 ? 2 : 1;
  return length;
}

// Room for a value of at most `bound` bytes whose exact length `exact` measures, counted only when
// the bound does not fit.
template <typename Exact>
bool make_room_for(std::string& out, std::size_t bound, std::size_t cap, Exact exact) {
  // The cheap bound settles it when it fits both the cap and the present buffer. Otherwise the
  // value is measured, because a bound past the cap does not prove the value too long: 100 plain
  // letters have a bound of 602 but take 102.
  if (out.size() + bound <= cap && out.size() + bound + envelope_room <= out.capacity()) return true;
  return room_within(out, exact(), cap);
}

int bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text before returning. bind_value relies on it, since
  // the string from dump() is gone once the call ends.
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
      // SQLite integers are signed 64-bit, so 9223372036854775807 still binds as INTEGER, while
      // anything larger goes in as a REAL and may lose its last digits.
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
      return bind_text(stmt, index, value.dump());
    default:
      return sqlite3_bind_null(stmt, index);
  }
}

}  // namespace

std::optional<std::string> placeholder_positions(sqlite3_stmt* stmt, std::vector<std::size_t>& positions) {
  int count = sqlite3_bind_parameter_count(stmt);
  positions.assign(static_cast<std::size_t>(count), 0);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt, index);
    std::size_t position = placeholder_position(name, index);
    // A nameless placeholder has its index, at least 1, as position, so `name` is not null here.
    // After this error the remaining positions are still 0 and must not reach bind_positions,
    // which reads values[position - 1].
    if (position == 0)
      return "unsupported placeholder " + std::string(name) + ": values are bound as $1, $2, ...";
    positions[static_cast<std::size_t>(index - 1)] = position;
  }
  return std::nullopt;
}

std::optional<std::string> bind_positions(sqlite3_stmt* stmt, const std::vector<std::size_t>& positions,
                                          const nlohmann::json& values) {
  for (std::size_t i = 0; i < positions.size(); ++i) {
    int index = static_cast<int>(i + 1);
    std::size_t position = positions[i];
    // SQLite numbers "$N" names by first appearance, not by N. In "$2, $1" with the values ["a",
    // "b"], index 1 has position 2 and gets "b", and index 2 gets "a"; a "$3" there would get
    // NULL.
    int rc = position <= values.size() ? bind_value(stmt, index, values[position - 1])
                                       : sqlite3_bind_null(stmt, index);
    if (rc != SQLITE_OK) return std::string(sqlite3_errmsg(sqlite3_db_handle(stmt)));
  }
  return std::nullopt;
}

std::optional<std::string> bind_values(sqlite3_stmt* stmt, const nlohmann::json& values) {
  std::vector<std::size_t> positions;
  if (auto error = placeholder_positions(stmt, positions)) return error;
  return bind_positions(stmt, positions, values);
}

bool room_within(std::string& out, std::size_t more, std::size_t cap) {
  const std::size_t needed = out.size() + more;
  if (needed > cap) return false;
  if (needed + envelope_room <= out.capacity()) return true;
  std::string grown;
  // Reserving the cap plus the envelope makes the check above succeed for every later call with
  // the same cap. With a cap of 100, a 40-byte text in a 60-byte buffer that needs 20 more moves
  // once into 164 bytes, and even a full text then fits with its 64 spare.
  grown.reserve(cap + envelope_room);
  grown.append(out);
  out.swap(grown);
  return true;
}

void append_json_text(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out += '"';
  std::size_t i = 0;
  while (i < n) {
    // Characters that need no escape are copied as one run, so ordinary text costs a single
    // append.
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
    i += sequence.length;
  }
  out += '"';
}

// The statement is borrowed and must outlive the writer. For columns id and name the keys are
// {"id": and ,"name": as objects, or [ and , as arrays. Columns sharing a name each keep their
// key, so an object may hold it twice.
RowWriter::RowWriter(sqlite3_stmt* stmt, bool as_arrays)
    : stmt_(stmt), names_("["), close_(as_arrays ? ']' : '}') {
  int columns = sqlite3_column_count(stmt);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    if (i > 0) names_ += ',';
    append_json_text(names_, name ? name : "");
    std::string key(i == 0 ? (as_arrays ? "[" : "{") : ",");
    if (!as_arrays) {
      append_json_text(key, name ? name : "");
      key += ':';
    }
    keys_.push_back(std::move(key));
  }
  names_ += ']';
}

bool RowWriter::append_row(std::string& out, std::size_t cap) const {
  if (keys_.empty()) {
    if (!room_within(out, 2, cap)) return false;
    out += close_ == '}' ? "{}" : "[]";
    return true;
  }
  char number[32];
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (!room_within(out, keys_[i].size(), cap)) return false;
    out += keys_[i];
    const int column = static_cast<int>(i);
    switch (sqlite3_column_type(stmt_, column)) {
      case SQLITE_INTEGER: {
        auto end = std::to_chars(number, number + sizeof number, sqlite3_column_int64(stmt_, column)).ptr;
        if (!room_within(out, static_cast<std::size_t>(end - number), cap)) return false;
        out.append(number, end);
        break;
      }
      case SQLITE_FLOAT: {
        const std::string_view text = double_text(number, sqlite3_column_double(stmt_, column));
        if (!room_within(out, text.size(), cap)) return false;
        out += text;
        break;
      }
      case SQLITE_TEXT: {
        // The text is fetched before its byte count because fetching may convert it to UTF-8, and
        // the count has to be that of the converted text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        const std::string_view view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
        if (!make_room_for(out, 6 * view.size() + 2, cap, [&] { return json_text_length(view); }))
          return false;
        append_json_text(out, view);
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
        int size = sqlite3_column_bytes(stmt_, column);
        // Each byte takes at most three digits and a comma, and the brackets add two. An empty
        // blob never has its pointer read and comes out as [].
        const std::size_t bound = 4 * static_cast<std::size_t>(size) + 2;
        if (!make_room_for(out, bound, cap, [&] { return blob_length(bytes, size); })) return false;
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
        if (!room_within(out, 4, cap)) return false;
        out += "null";
    }
  }
  if (!room_within(out, 1, cap)) return false;
  out += close_;
  return true;
}

}  // namespace lrv::host
