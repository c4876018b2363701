#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lrv::host {

// Binds `values` (a JSON array) to the statement's placeholders by number:
// "$N" (and "?N") takes the value at 1-based position N, also where it occurs
// twice or out of order; a plain "?" takes its own position; a position past
// the end binds NULL. Answers an error text for a placeholder of another form.
std::optional<std::string> bind_values(sqlite3_stmt* stmt, const nlohmann::json& values);

// The two halves of bind_values, for a statement bound again and again: the value position that
// each placeholder takes (placeholder i at positions[i - 1]), and the binding by those positions.
// Finding the positions costs time growing with the square of the placeholder count.
std::optional<std::string> placeholder_positions(sqlite3_stmt* stmt, std::vector<std::size_t>& positions);
std::optional<std::string> bind_positions(sqlite3_stmt* stmt, const std::vector<std::size_t>& positions,
                                          const nlohmann::json& values);

// Writes a statement's rows as JSON text, each an object keyed by column
// name or alias in column order (or, `as_arrays`, an array of the values in
// column order): INTEGER and REAL as numbers (an infinity as null), TEXT as
// text (each ill-formed UTF-8 sequence as U+FFFD), NULL as null, BLOB as an
// array of byte values. The keys are escaped once, and the values go straight
// from the statement's columns into the text.
class RowWriter {
 public:
  RowWriter(sqlite3_stmt* stmt, bool as_arrays = false);
  // Appends the statement's current row while the text stays within `cap`
  // bytes, its buffer never growing past them; false, with a part of the row
  // written, when the row would pass them.
  bool append_row(std::string& out, std::size_t cap) const;
  // The column names as a JSON array.
  const std::string& names() const { return names_; }

 private:
  sqlite3_stmt* stmt_;
  std::vector<std::string>
      keys_;  // what comes before each value: "{\"name\":" or "," for objects, "[" or "," for arrays
  std::string names_;
  char close_;
};

// What an answer's text keeps free beyond its cap: the transport wraps it in
// its envelope in place.
inline constexpr std::size_t envelope_room = 64;

// Room for `more` bytes after `out`, whose text may take at most `cap` bytes;
// false when it would pass them. Past its first buffer the text takes its
// whole cap at once, as address space that is used only as it is written, so
// it never moves again and no second copy of it is made while it grows.
bool room_within(std::string& out, std::size_t more, std::size_t cap);

// Appends `text` as a JSON string.
void append_json_text(std::string& out, std::string_view text);

}  // namespace lrv::host
