#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/answer_json.h"

namespace lrv::discovery {

// One terminal data folder: under MetaQuotes/Terminal of a roaming folder, or
// the install folder of a terminal that keeps its data beside itself.
struct TerminalInstance {
  std::string platform;  // "mt5", "mt4" or "unknown"
  std::string data_dir;
  std::optional<std::string> install_dir;
  std::optional<std::string> terminal_exe;
  std::optional<std::string> broker_hint;
  bool installed = false;
  bool has_tester = false;
};

struct DiscoveryResult {
  std::vector<TerminalInstance> instances;
  std::optional<std::string> common_files;
};

// One compiled expert: its path below MQL5/Experts without ".ex5", with "\"
// separators, and its file name without ".ex5".
struct ExpertEntry {
  std::string rel_path;
  std::string name;
};

// One account seen in a terminal's logs.
struct AccountEntry {
  std::string login;
  std::string server;
  std::uint64_t last_seen_ms = 0;
};

AnswerJson to_answer(const TerminalInstance& t);
AnswerJson to_answer(const DiscoveryResult& r);
AnswerJson to_answer(const ExpertEntry& e);
AnswerJson to_answer(const AccountEntry& a);

}  // namespace lrv::discovery
