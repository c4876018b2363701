// Run by hand: prints the round-trip time of small calls over one kept-alive
// serve-mode connection to the real program.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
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
  return 0;
}
