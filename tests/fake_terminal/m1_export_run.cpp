#include "m1_export_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

namespace lrv::fake {

namespace {

namespace fs = std::filesystem;

struct FakeBar {
  long long time;
  double open, high, low, close;
};

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The configuration's ASCII text (UTF-16LE after FF FE).
std::string ascii_of_utf16(const std::string& bytes) {
  std::string out;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i];
  return out;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::map<std::string, std::vector<FakeBar>> load_bars(const std::string& path) {
  std::map<std::string, std::vector<FakeBar>> bars;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    auto f = split(line, ';');
    if (f[0].empty()) continue;
    auto& list = bars[f[0]];
    if (f.size() >= 6) {
      list.push_back({std::atoll(f[1].c_str()), std::atof(f[2].c_str()), std::atof(f[3].c_str()),
                      std::atof(f[4].c_str()), std::atof(f[5].c_str())});
    }
  }
  return bars;
}

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string price(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8f", v);
  return buf;
}

// The script's export of one symbol; answers the bars written or -1 with the failure.
long long export_symbol(const fs::path& lrv, const std::string& symbol, long long from, long long to,
                        const std::map<std::string, std::vector<FakeBar>>& known, std::string& failure) {
  auto it = known.find(symbol);
  if (it == known.end()) {
    failure = "symbol not found: " + symbol;
    return -1;
  }
  std::string text = "meta;" + symbol + ";" + std::to_string(from) + ";" + std::to_string(to) + "\r\n";
  long long written = 0;
  for (long long cur = from; cur < to;) {
    long long end = std::min(cur + 7'776'000LL, to);
    for (const FakeBar& b : it->second) {
      if (b.time < cur || b.time > end) continue;
      text += std::to_string(b.time) + ";" + price(b.open) + ";" + price(b.high) + ";" + price(b.low) + ";" +
              price(b.close) + "\r\n";
      ++written;
    }
    cur = end + 60;
  }
  if (!write_text(lrv / ("lrv_m1_" + symbol + ".csv"), text)) {
    failure = "cannot open csv for " + symbol;
    return -1;
  }
  if (written == 0) {
    failure = "no bars copied for " + symbol;
    return -1;
  }
  return written;
}

}  // namespace

bool run_m1_export(const FakeSettings& settings, const std::string& config_path) {
  if (config_path.empty()) return false;
  std::string config = ascii_of_utf16(read_bytes(config_path));
  if (config.find("\r\nScript=LRV\\LrvExportHistory\r\n") == std::string::npos) return false;
  std::string data_dir = settings.text("data_dir", "");
  if (!data_dir.empty() &&
      !fs::exists(fs::path(data_dir) / "MQL5" / "Scripts" / "LRV" / "LrvExportHistory.ex5")) {
    return true;  // a script that was never compiled does not run
  }
  const char* appdata = std::getenv("APPDATA");
  if (!appdata) return true;
  fs::path lrv = fs::path(appdata) / "MetaQuotes" / "Terminal" / "Common" / "Files" / "LRV";
  std::string result;
  if (!fs::exists(lrv / "lrv_m1_req.txt")) {
    result = "err;no request file";
  } else {
    auto parts = split(read_bytes((lrv / "lrv_m1_req.txt").string()), ';');
    if (parts.size() < 3) {
      result = "err;bad request";
    } else {
      auto known = load_bars(settings.text("m1_bars", ""));
      long long from = std::atoll(parts[1].c_str()), to = std::atoll(parts[2].c_str()), total = 0;
      for (const std::string& symbol : split(parts[0], ',')) {
        std::string failure;
        long long bars = export_symbol(lrv, symbol, from, to, known, failure);
        if (bars < 0) {
          result = "err;" + failure;
          break;
        }
        total += bars;
      }
      if (result.empty()) result = "ok;" + std::to_string(total);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("m1_export_ms", 0)));
  write_text(lrv / "lrv_m1_done.txt", result);
  return true;
}

}  // namespace lrv::fake
