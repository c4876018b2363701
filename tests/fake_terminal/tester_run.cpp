#include "tester_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "cached_inputs.h"
#include "text_lines.h"

namespace lrv::fake {

namespace {

namespace fs = std::filesystem;

using Section = std::vector<std::pair<std::string, std::string>>;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-16LE bytes after FF FE as UTF-8; empty when the mark is missing.
std::string from_utf16le(const std::string& bytes) {
  std::string out;
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return out;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      char32_t low =
          static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// UTF-8 as UTF-16LE without a mark.
std::string to_utf16le(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    i += len;
    auto unit = [&out](char32_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

std::map<std::string, Section> read_sections(const std::string& text) {
  std::map<std::string, Section> sections;
  std::string current;
  for (const std::string& line : text_lines(text)) {
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      sections[current];
    } else if (auto eq = line.find('='); eq != std::string::npos) {
      sections[current].emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  return sections;
}

std::string value_of(const Section& section, const std::string& key) {
  for (const auto& [k, v] : section) {
    if (k == key) return v;
  }
  return {};
}

// Writes UTF-16LE text with FF FE, replacing the file.
void write_utf16(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  write_file(file.string(), "\xFF\xFE" + to_utf16le(text));
}

// Appends one CR LF line to a UTF-16LE log.
void append_log(const fs::path& file, const std::string& line) {
  std::string old = fs::exists(file) ? from_utf16le(read_all(file.string())) : std::string();
  write_utf16(file, old + line + "\r\n");
}

std::string today() {
  std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", std::gmtime(&now));
  return buf;
}

std::string native(std::string windows_path) {
  for (char& c : windows_path) {
    if (c == '\\') c = '/';
  }
  return windows_path;
}

fs::path tester_log(const FakeSettings& settings, const fs::path& data) {
  if (settings.text("tester_log", "data") == "agent") {
    const char* appdata = std::getenv("APPDATA");
    return fs::path(appdata ? appdata : "") / "MetaQuotes" / "Tester" / data.filename() /
           "Agent-127.0.0.1-3000" / "logs" / (today() + ".log");
  }
  return data / "Tester" / "logs" / (today() + ".log");
}

void pause(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void finish_log(const fs::path& log, const Section& tester, const std::string& symbol) {
  append_log(log, "Tester\tfinal balance " + value_of(tester, "Deposit") + ".00 USD");
  append_log(log, "Tester\t" + symbol + ": Test passed");
}

Section cached_inputs(const fs::path& cached) {
  return fs::exists(cached) ? cached_set_inputs(from_utf16le(read_all(cached.string()))) : Section{};
}

std::string next_cached_set(const Section& used, const fs::path& cached) {
  return cached_set_text(used, fs::exists(cached) ? from_utf16le(read_all(cached.string())) : std::string());
}

void run_tester(const FakeSettings& settings, const fs::path& data, const Section& tester,
                const Section& inputs) {
  std::string expert = value_of(tester, "Expert");
  fs::path log = tester_log(settings, data);
  if (!fs::is_regular_file(data / "MQL5" / "Experts" / (native(expert) + ".ex5"))) {
    append_log(log, "Tester\texpert file " + expert + ".ex5 not found");
    return;
  }
  std::string symbol = value_of(tester, "Symbol");
  append_log(log,
             "Tester\t" + expert + " " + symbol + "," + value_of(tester, "Period") + ": testing started");

  // Without inputs of its own the tester takes those of its last run from the cached .set.
  fs::path cached =
      data / "MQL5" / "Profiles" / "Tester" / (fs::path(native(expert)).filename().string() + ".set");
  Section used = inputs.empty() ? cached_inputs(cached) : inputs;
  write_utf16(cached, next_cached_set(used, cached));

  long steps = settings.number("tester_log_lines", 3);
  long step_ms = settings.number("tester_step_ms", 50);
  for (long i = 1; i <= steps; ++i) {
    pause(step_ms);
    append_log(log, "Tester\t" + symbol + ": step " + std::to_string(i) + " of " + std::to_string(steps));
  }

  // The tester logs its finishing lines before it writes the report.
  finish_log(log, tester, symbol);
  pause(settings.number("report_late_ms", 0));
  std::string ext = settings.text("report", "htm");
  if (ext != "none") {
    std::string html = "<html><body><h1>Strategy Tester Report</h1><p>" + expert + "</p><p>" + symbol +
                       "</p><p>Deposit " + value_of(tester, "Deposit") + "</p>";
    for (const auto& [name, value] : used) html += "<p>" + name + "=" + value + "</p>";
    html += "</body></html>";
    std::string given = settings.text("report_file", "");
    std::string bytes = given.empty() ? "\xFF\xFE" + to_utf16le(html) : read_all(given);
    fs::path report = data / (value_of(tester, "Report") + "." + ext);
    // Written in pieces over "report_write_ms", as a slow writer would.
    constexpr std::size_t pieces = 40;
    long piece_ms = settings.number("report_write_ms", 0) / static_cast<long>(pieces);
    std::size_t piece = std::max<std::size_t>(2, (bytes.size() / pieces) & ~std::size_t{1});
    // "report_stall_ms": one pause halfway through, as a writer held up by the disk.
    std::ofstream out(report, std::ios::binary | std::ios::trunc);
    bool stalled = false;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      out.write(bytes.data() + at, static_cast<std::streamsize>(std::min(piece, bytes.size() - at)));
      out.flush();
      pause(piece_ms);
      if (!stalled && at >= bytes.size() / 2) {
        stalled = true;
        pause(settings.number("report_stall_ms", 0));
      }
    }
  }
}

}  // namespace

bool act_on_config(const FakeSettings& settings, const std::string& config_path) {
  std::string data_dir = settings.text("data_dir", "");
  if (data_dir.empty() || config_path.empty()) return false;
  auto sections = read_sections(from_utf16le(read_all(config_path)));
  fs::path data(data_dir);
  if (auto common = sections.find("Common"); common != sections.end()) {
    std::string login = value_of(common->second, "Login");
    if (!login.empty()) {
      append_log(data / "logs" / (today() + ".log"), "Network\t'" + login + "': authorized on " +
                                                         value_of(common->second, "Server") +
                                                         " through access point 1");
    }
  }
  auto tester = sections.find("Tester");
  if (tester == sections.end()) return false;
  // A test that never starts (a password asked for, a dialog of its own): the terminal stays open.
  if (settings.text("tester_start", "") == "never") return false;
  // "tester_start_ms": a tester that starts late (a dialog the trader answers, a terminal updating
  // itself); nothing of the test is logged before.
  pause(settings.number("tester_start_ms", 0));
  run_tester(settings, data, tester->second, sections["TesterInputs"]);
  return value_of(tester->second, "ShutdownTerminal") == "1" &&
         settings.text("tester_shutdown", "") != "ignore";
}

}  // namespace lrv::fake
