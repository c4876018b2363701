#include "host/sql_values.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace lrv::host {

namespace {

// The 1-based value position that a placeholder names, 0 for a name of another form.
std::size_t placeholder_position(const char* name, int index) {
  if (!name) return static_cast<std::size_t>(index);
  std::string_view n(name);
  if (n.size() < 2 || (n[0] != '$' && n[0] != '?') || n.size() > 10) return 0;
  std::size_t position = 0;
  for (char c : n.substr(1)) {
    if (c < '0' || c > '9') return 0;
    position = position * 10 + static_cast<std::size_t>(c - '0');
  }
  return position;
}

int bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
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
    int rc = position <= values.size() ? bind_value(stmt, index, values[position - 1])
                                       : sqlite3_bind_null(stmt, index);
    if (rc != SQLITE_OK) return std::string(sqlite3_errmsg(sqlite3_db_handle(stmt)));
  }
  return std::nullopt;
}

std::size_t row_text_size(sqlite3_stmt* stmt) {
  std::size_t size = 2;
  int columns = sqlite3_column_count(stmt);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    size += (name ? std::string_view(name).size() : 0) + 4;
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER:
      case SQLITE_FLOAT:
        size += 24;
        break;
      case SQLITE_TEXT:
        size += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)) + 2;
        break;
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
        int count = sqlite3_column_bytes(stmt, i);
        size += 2;
        for (int b = 0; b < count; ++b) size += bytes[b] >= 100 ? 4 : bytes[b] >= 10 ? 3 : 2;
        break;
      }
      default:
        size += 4;
    }
  }
  return size;
}

std::optional<std::string> bind_values(sqlite3_stmt* stmt, const nlohmann::json& values) {
  std::vector<std::size_t> positions;
  if (auto error = placeholder_positions(stmt, positions)) return error;
  return bind_positions(stmt, positions, values);
}

nlohmann::json row_object(sqlite3_stmt* stmt) {
  nlohmann::json row = nlohmann::json::object();
  int columns = sqlite3_column_count(stmt);
  for (int i = 0; i < columns; ++i) {
    nlohmann::json& cell = row[sqlite3_column_name(stmt, i)];
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER:
        cell = static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        break;
      case SQLITE_FLOAT:
        cell = sqlite3_column_double(stmt, i);
        break;
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        cell = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
        int size = sqlite3_column_bytes(stmt, i);
        cell = nlohmann::json::array();
        for (int b = 0; b < size; ++b) cell.push_back(bytes[b]);
        break;
      }
      default:
        cell = nullptr;
    }
  }
  return row;
}

}  // namespace lrv::host
