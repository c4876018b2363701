#pragma once

#include <string>
#include <string_view>

namespace lrv::fake {

// The code page a compiled script opens its text files in: UTF-8 when every
// FileOpen of its source passes CP_UTF8, else the terminal's own ANSI page.
enum class CodePage { utf8, ansi };

CodePage source_code_page(std::string_view source);
std::string_view code_page_name(CodePage page);
CodePage code_page_named(std::string_view name);

// File bytes as the script sees them (its strings kept here as UTF-8), and back.
// The ANSI page is taken as Latin-1: each byte is one letter, and a letter
// beyond it is written as "?", as a Western terminal does.
std::string read_in_code_page(std::string_view bytes, CodePage page);
std::string write_in_code_page(std::string_view text, CodePage page);

}  // namespace lrv::fake
