#include "app/script_run_commands.h"

#include "history/m1_export.h"
#include "symbols/symbols_export.h"
#include "tester/history_import.h"

namespace lrv {

std::optional<std::string> script_run_kind(const TerminalHolder& holder) {
  if (holder.kind != TerminalHolder::Kind::script) return std::nullopt;
  const std::string& done = holder.done_file;
  if (done == std::string("LRV/") + history::m1_done_name) return "m1_export";
  if (done == symbols::symbols_done_name) return "symbols_export";
  if (done == std::string("LRV/") + tester::import_done_name) return "history_import";
  return "script";
}

AnswerJson terminal_holder_answer(const std::string& terminal_exe) {
  TerminalHolder holder = terminal_holder(terminal_exe);
  switch (holder.kind) {
    case TerminalHolder::Kind::none:
      break;
    case TerminalHolder::Kind::test:
      return answer_record("holder", "test", "pid", holder.pid, "data_dir", holder.data_dir);
    case TerminalHolder::Kind::script:
      return answer_record("holder", "script", "run", *script_run_kind(holder), "over", holder.run_over);
    case TerminalHolder::Kind::trader:
      return answer_record("holder", "trader");
  }
  return nullptr;
}

}  // namespace lrv
