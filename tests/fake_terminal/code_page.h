#pragma once

#include <string>
#include <string_view>

namespace lrv::fake {

// The code page a compiled script opens its text files in, as FileOpen takes
// its flags: a file opened without FILE_ANSI is Unicode (UTF-16LE) whatever
// code page is passed; with FILE_ANSI it is UTF-8 when CP_UTF8 is passed, else
// the terminal's own ANSI page. A script is as good as its worst FileOpen.
enum class CodePage { utf8, ansi, utf16 };

CodePage source_code_page(std::string_view source);

// File bytes as the script sees them (its strings kept here as UTF-8), and back.
// The ANSI page is taken as Latin-1: each byte is one letter, and a letter
// beyond it is written as "?", as a Western terminal does. UTF-16LE is written
// with its byte-order mark FF FE, which a read drops.
std::string read_in_code_page(std::string_view bytes, CodePage page);
std::string write_in_code_page(std::string_view text, CodePage page);

// What FileWriteString leaves in a text file: a CR added before every LF that
// has none, then the text in the file's code page.
std::string write_text_file(std::string_view text, CodePage page);

}  // namespace lrv::fake
