#include "terminal/discovery_records.h"

namespace lrv::discovery {

AnswerJson to_answer(const TerminalInstance& t) {
  return answer_record("platform", t.platform, "data_dir", t.data_dir, "install_dir", t.install_dir,
                       "terminal_exe", t.terminal_exe, "broker_hint", t.broker_hint, "installed", t.installed,
                       "has_tester", t.has_tester);
}

AnswerJson to_answer(const DiscoveryResult& r) {
  return answer_record("instances", r.instances, "common_files", r.common_files);
}

AnswerJson to_answer(const ExpertEntry& e) { return answer_record("rel_path", e.rel_path, "name", e.name); }

AnswerJson to_answer(const AccountEntry& a) {
  return answer_record("login", a.login, "server", a.server, "last_seen_ms", a.last_seen_ms);
}

}  // namespace lrv::discovery
