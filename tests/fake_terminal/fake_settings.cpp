#include "fake_settings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace lrv::fake {

std::string FakeSettings::text(const std::string& key, const std::string& fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

long FakeSettings::number(const std::string& key, long fallback) const {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  try {
    return std::stol(it->second);
  } catch (...) {
    return fallback;
  }
}

std::string program_path() {
  char buf[4096];
#ifdef _WIN32
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return n == 0 || n >= sizeof buf ? std::string() : std::string(buf, n);
#else
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n <= 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
#endif
}

std::string program_dir() {
  std::string path = program_path();
  auto slash = path.find_last_of(path_separators);
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

FakeSettings load_settings(const std::string& dir) {
  FakeSettings settings;
  std::ifstream in(dir + "/fake_terminal.conf");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    settings.values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

namespace {

// RFC 1321.
std::string md5_hex(const std::string& message) {
  static const unsigned shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::uint32_t k[64];
  for (int i = 0; i < 64; ++i) k[i] = static_cast<std::uint32_t>(std::fabs(std::sin(i + 1.0)) * 4294967296.0);
  std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::string data = message;
  std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
  data += static_cast<char>(0x80);
  while (data.size() % 64 != 56) data += '\0';
  for (int i = 0; i < 8; ++i) data += static_cast<char>((bits >> (8 * i)) & 0xff);
  for (std::size_t block = 0; block < data.size(); block += 64) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
      m[i] = 0;
      for (int b = 0; b < 4; ++b)
        m[i] |= std::uint32_t(static_cast<unsigned char>(data[block + 4 * i + b])) << (8 * b);
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      std::uint32_t next = a + f + k[i] + m[g];
      a = d;
      d = c;
      c = b;
      b += (next << shifts[i]) | (next >> (32 - shifts[i]));
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
  std::string hex;
  const char* digits = "0123456789ABCDEF";
  for (std::uint32_t word : h) {
    for (int byte = 0; byte < 4; ++byte) {
      unsigned v = (word >> (8 * byte)) & 0xff;
      hex += digits[v >> 4];
      hex += digits[v & 15];
    }
  }
  return hex;
}

std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

}  // namespace

std::string terminal_data_folder(const std::string& install_dir, const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "/portable") return install_dir;
  }
  const char* appdata = std::getenv("APPDATA");
  if (!appdata) return {};
  std::string upper = install_dir;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
#ifdef _WIN32
  const char* sep = "\\";
#else
  const char* sep = "/";
#endif
  std::string dir =
      std::string(appdata) + sep + "MetaQuotes" + sep + "Terminal" + sep + md5_hex(utf16le(upper));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  write_file(dir + sep + "origin.txt", "\xFF\xFE" + utf16le(install_dir));
  return dir;
}

void choose_data_folder(FakeSettings& settings, const std::vector<std::string>& args) {
  if (settings.values.count("data_dir")) return;
  std::string dir = terminal_data_folder(program_dir(), args);
  if (!dir.empty()) settings.values["data_dir"] = dir;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) return false;
  }
#ifdef _WIN32
  // A Windows rename does not replace the file.
  return MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(temp.c_str(), path.c_str()) == 0;
#endif
}

}  // namespace lrv::fake
