// Run by hand: prints the round-trip time of small calls over one kept-alive
// serve-mode connection to the real program; the reads of page files, the main script beside the
// entry document; and a small call's time while a long call of the same kind of work runs on a
// second connection (a command while a large report is read, a small select while a large one
// runs), each beside the small call's quiet time and the long call's own.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/served_program.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int warm_up = 100;
constexpr int rounds = 1000;

struct Call {
  const char* label;
  std::string path;
  std::string body;
};

// Times `rounds` calls; false when one fails.
bool time_call(httplib::Client& client, const std::string& token, const Call& call) {
  std::vector<double> us;
  us.reserve(rounds);
  for (int i = 0; i < warm_up + rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto res = client.Post(call.path, {{"X-Lrv-Token", token}}, call.body, "application/json");
    auto end = std::chrono::steady_clock::now();
    if (!res || res->status != 200 || !nlohmann::json::parse(res->body).value("ok", false)) {
      std::fprintf(stderr, "%s failed: %s\n", call.label, res ? res->body.c_str() : "no answer");
      return false;
    }
    if (i >= warm_up) us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double v : us) sum += v;
  std::printf("%-20s median %7.1f us   mean %7.1f us   p99 %7.1f us   max %8.1f us\n", call.label,
              us[us.size() / 2], sum / static_cast<double>(us.size()), us[us.size() * 99 / 100], us.back());
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Median times of GETs of a page file, in ms.
double get_ms(httplib::Client& client, const std::string& path, int times, std::size_t& bytes) {
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto res = client.Get(path);
    ms.push_back(ms_since(start));
    bytes = res ? res->body.size() : 0;
  }
  return median(ms);
}

void time_page_files(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  auto index = client.Get("/");
  std::smatch script;
  std::string html = index ? index->body : "";
  if (!std::regex_search(html, script, std::regex(R"re(src="(/assets/[^"]+\.js)")re"))) {
    std::printf("page files: no main script found\n");
    return;
  }
  std::size_t script_bytes = 0, index_bytes = 0;
  double index_ms = get_ms(client, "/", 200, index_bytes);
  double script_ms = get_ms(client, script[1].str(), 200, script_bytes);
  std::printf(
      "page files, median of 200 reads: main script (%zu bytes) %.3f ms; anchor: entry document (%zu bytes) "
      "%.3f ms\n",
      script_bytes, script_ms, index_bytes, index_ms);
}

// A small call timed while a long one runs on its own connection, five times; the long one's time.
void time_beside(const lrv::testing::ServedProgram& program, const char* label, const Call& small,
                 const Call& large) {
  httplib::Client client("127.0.0.1", program.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(120);
  std::vector<double> quiet, beside, alone;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    client.Post(small.path, {{"X-Lrv-Token", program.token()}}, small.body, "application/json");
    quiet.push_back(ms_since(start));
  }
  for (int i = 0; i < 5; ++i) {
    std::thread long_call([&] {
      httplib::Client other("127.0.0.1", program.port());
      other.set_read_timeout(120);
      auto start = std::chrono::steady_clock::now();
      other.Post(large.path, {{"X-Lrv-Token", program.token()}}, large.body, "application/json");
      alone.push_back(ms_since(start));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto start = std::chrono::steady_clock::now();
    client.Post(small.path, {{"X-Lrv-Token", program.token()}}, small.body, "application/json");
    beside.push_back(ms_since(start));
    long_call.join();
  }
  std::printf("%s: %s median %.2f ms while %s runs (its own median %.0f ms); anchor: %s alone %.2f ms\n",
              label, small.label, median(beside), large.label, median(alone), small.label, median(quiet));
}

// A UTF-16 report of about 160,000 deals' size: 34 million characters.
std::string large_report(const std::filesystem::path& home) {
  auto path = home / "Large report.htm";
  std::filesystem::create_directories(home);
  std::ofstream out(path, std::ios::binary);
  out << "\xFF\xFE";
  const std::string row("<\0t\0d\0>\0x\0<\0/\0t\0d\0>\0", 20);
  for (int i = 0; i < 3'400'000; ++i) out << row;
  return path.string();
}

}  // namespace

int main() {
  lrv::testing::TempFolder dir;
  lrv::testing::ServedProgram program(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"));
  if (!program.started()) {
    std::fprintf(stderr, "serve mode did not start\n");
    return 1;
  }
  httplib::Client client("127.0.0.1", program.port());
  client.set_keep_alive(true);
  // The client's own header and body writes would otherwise wait for the server's delayed ACK.
  client.set_tcp_nodelay(true);
  const std::string db = R"({"db":"sqlite:lrv.db"})";
  if (!client.Post("/ipc/plugin%3Asql%7Cload", {{"X-Lrv-Token", program.token()}}, db, "application/json")) {
    std::fprintf(stderr, "the database did not load\n");
    return 1;
  }
  std::printf("round trips over one kept-alive connection, %d calls each:\n", rounds);
  const Call calls[] = {
      {"plugin:app|version", "/ipc/plugin%3Aapp%7Cversion", "{}"},
      {"duka_progress", "/ipc/duka_progress", "{}"},
      {"plugin:sql|select", "/ipc/plugin%3Asql%7Cselect",
       R"({"db":"sqlite:lrv.db","query":"SELECT 1 AS one","values":[]})"},
      {"cancel_recon", "/ipc/cancel_recon", "{}"},
  };
  for (const Call& c : calls) {
    if (!time_call(client, program.token(), c)) return 1;
  }
  time_page_files(program.port());

  std::string report = large_report(dir.path() / "home");
  nlohmann::json picked = {{"options", {{"multiple", true}}}, {"answer", {report}}};
  client.Post("/ipc/plugin%3Adialog%7Copen", {{"X-Lrv-Token", program.token()}}, picked.dump(),
              "application/json");
  time_beside(program, "commands", calls[1],
              {"read_report_file (34 M characters)", "/ipc/read_report_file",
               nlohmann::json{{"path", report}}.dump()});
  time_beside(
      program, "reads", calls[2],
      {"a select of 3 M rows", "/ipc/plugin%3Asql%7Cselect",
       R"({"db":"sqlite:lrv.db","query":"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 3000000) SELECT count(*) AS c FROM n","values":[]})"});
  return 0;
}
