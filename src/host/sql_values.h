#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lrv::host {

// Binds `values` (a JSON array) to the statement's placeholders by number:
// "$N" (and "?N") takes the value at 1-based position N, also where it occurs
// twice or out of order; a plain "?" takes its own position; a position past
// the end binds NULL. Answers an error text for a placeholder of another form.
std::optional<std::string> bind_values(sqlite3_stmt* stmt, const nlohmann::json& values);

// About the length of the current row's JSON text, as row_object writes it
// (text counted without escapes), found without building it.
std::size_t row_text_size(sqlite3_stmt* stmt);

// The two halves of bind_values, for a statement bound again and again: the value position that
// each placeholder takes (placeholder i at positions[i - 1]), and the binding by those positions.
// Finding the positions costs time growing with the square of the placeholder count.
std::optional<std::string> placeholder_positions(sqlite3_stmt* stmt, std::vector<std::size_t>& positions);
std::optional<std::string> bind_positions(sqlite3_stmt* stmt, const std::vector<std::size_t>& positions,
                                          const nlohmann::json& values);

// The current row as an object keyed by column name or alias: INTEGER and
// REAL as numbers, TEXT as text, NULL as null, BLOB as an array of byte values.
nlohmann::json row_object(sqlite3_stmt* stmt);

}  // namespace lrv::host
