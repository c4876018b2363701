#pragma once

#include <string>
#include <string_view>

namespace lrv::fake {

// What the fake compiler notes of a script's source into its build, one
// "key=value" line each, for the fake terminal to act the script out. There is no
// MQL5 interpreter: each note is found as a text in the source, for a fix the line
// that carries it (its condition or its call), so a script that keeps a name but
// loses the fix is acted out without it. Text only; a script that does the same in
// other words is acted out as one without the fix.
//   codepage        the code page its files are opened in (code_page.h)
//   moves_files     1 when it writes files beside and moves them (FileMove)
//   chunk_error     1 when an M1 chunk that cannot be copied ends the export, its meta line
//                   rewritten to the bars written
//   chunk_step      seconds from one M1 chunk's end to the next one's start
//   probe_seconds   the span after the start searched for a first bar
//   claims_bars     1 when the meta line is rewritten to the first and last bar written
//   recopies        1 when a chunk is copied again until the series is synchronised or its count holds
//   reach_check     1 when bars the server has but the terminal does not hold end the export
//   starts_at_first_date 1 when the chunks start at the first bar the terminal holds
//   ends_at_last_bar 1 when a chunk after the newest bar ends the export as complete
//   stop_failure    1 when a stopped script writes its failure at once
//   tick_windows    1 when the end of the existing ticks is searched with CopyTicksRange
//   digits_guard    1 when an existing symbol's digits or point change only with force
//   send_before_skip 1 when the pending batch is sent before a skipped range, in both branches
//   custom_check    1 when a broker symbol's name ends the import before anything else
//   first_date_probe 1 when the existing bars start at the series' first date
//   bar_span_skip   1 when a bar whose four ticks reach into the existing ticks is skipped
//   counts_answers  1 when the import counts what CustomTicksAdd answers
//   checks_resize   1 when a failed ArrayResize ends the import with an error
//   checks_setters  1 when a failed property setter ends the import with an error
//   login_wait      1 when the script waits for the log-in
//   no_login_line   1 when a missing log-in is written as "error=no login"
std::string script_notes(std::string_view source);

}  // namespace lrv::fake
