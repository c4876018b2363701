#pragma once

#include <string>
#include <string_view>

namespace lrv::fake {

// What the fake compiler notes of a script's source into its build, one
// "key=value" line each, for the fake terminal to act the script out:
//   codepage        the code page its files are opened in (code_page.h)
//   moves_files     1 when it writes files beside and moves them (FileMove)
//   chunk_error     1 when an M1 chunk that cannot be copied ends the export
//   chunk_step      seconds from one M1 chunk's end to the next one's start
//   probe_seconds   the span after the start searched for a first bar
//   tick_windows    1 when the end of the existing ticks is searched with CopyTicksRange
//   digits_guard    1 when an existing symbol's digits or point change only with force
//   send_before_skip 1 when the pending batch is sent before a skipped range
//   counts_answers  1 when the import counts what CustomTicksAdd answers
//   checks_resize   1 when a failed ArrayResize ends the import with an error
//   checks_setters  1 when a failed property setter ends the import with an error
//   login_wait      1 when the script waits for the log-in
//   no_login_line   1 when a missing log-in is written as "error=no login"
std::string script_notes(std::string_view source);

}  // namespace lrv::fake
