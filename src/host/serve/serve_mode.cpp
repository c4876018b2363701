#include "host/serve/serve_mode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "host/serve/head_checks.h"
#include "host/serve/loopback_http.h"
#include "host/serve/page_policy.h"
#include "host/serve/page_settings.h"
#include "host/wire_text.h"
#include "platform/random_hex.h"

namespace lrv::host {

namespace {

bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string path_of(const std::string& target) { return target.substr(0, target.find_first_of("?#")); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" sequences as their bytes; anything else, a lone "%" and "+" too, as it stands.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int high = i + 2 < text.size() && text[i] == '%' ? hex_digit(text[i + 1]) : -1;
    int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool one_of(const std::string& value, const std::vector<std::string>& allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

constexpr std::string_view init_script_path = "/lrv-init.js";
constexpr std::string_view ipc_prefix = "/ipc/";
constexpr std::string_view settings_path = "/page-settings";
constexpr std::string_view kept_settings_path = "/page-settings/kept";

// The largest request body. The page's largest calls carry a report's deals,
// some 250 bytes a deal: the batch that stores an imported report, and its
// cloud upload as base64. This holds a quarter of a million deals, and the
// JSON that a body parses into stays within a few times its size.
constexpr std::size_t max_body_size = std::size_t{64} << 20;

// Puts the init script first in the document's head, as a classic script so
// that it runs before the page's module scripts.
std::string with_init_script(std::string html) {
  auto head = html.find("<head>");
  if (head != std::string::npos)
    html.insert(head + 6, "<script src=\"" + std::string(init_script_path) + "\"></script>");
  return html;
}

bool declares_body(const HttpRequest& req) {
  return req.count("transfer-encoding") > 0 || req.count("content-length") > 1 ||
         (req.count("content-length") == 1 && content_length_value(req.value("content-length")) != 0);
}

HttpResponse forbidden() { return {403, {{"Content-Type", "text/plain"}}, "forbidden"}; }

// A page of this server without this run's token: one with another token was opened from an
// earlier run's address, one with none from an address without it (a bookmark, a copied address,
// a second tab). The page shows these words as they stand.
HttpResponse not_this_run(bool any_token) {
  return {403,
          {{"Content-Type", "text/plain; charset=utf-8"}},
          any_token ? "The program was restarted: open the page from the address it printed."
                    : "Open the page from the address the program printed."};
}

// What a request must pass before its body is read: Host exactly once and
// naming this server, Origin at most once and naming it (an empty one is
// refused), and for anything but reading the page, the run's token. Only a
// head with the token is trusted: reading the page proves nothing. Reading the
// page carries no body: a head that declares one is refused.
struct Screen {
  std::vector<std::string> hosts;
  std::vector<std::string> origins;
  std::string token;

  Screening of(const HttpRequest& req) const {
    const Screening refused{forbidden(), false};
    if (req.count("host") != 1 || !one_of(req.value("host"), hosts)) return refused;
    std::size_t origins_sent = req.count("origin");
    if (origins_sent > 1 || (origins_sent == 1 && !one_of(req.value("origin"), origins))) return refused;
    bool with_token = req.count("x-lrv-token") == 1 && same_secret(req.value("x-lrv-token"), token);
    if (req.method == "GET" || req.method == "HEAD") {
      if (declares_body(req))
        return {HttpResponse{400, {{"Content-Type", "text/plain"}}, "Bad Request"}, false};
      return {std::nullopt, with_token};
    }
    if (with_token) return {std::nullopt, true};
    return {not_this_run(req.count("x-lrv-token") > 0), false};
  }
};

// Only the packed files and the services' scripts: nothing of the user's.
HttpResponse page_file(const config::PackedFiles& files, const std::string& init_script,
                       const HttpRequest& req) {
  HttpResponse res;
  res.headers = {{"Content-Security-Policy", std::string(page_security_policy)},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Referrer-Policy", "no-referrer"},
                 {"Cache-Control", "no-cache"}};
  if (path_of(req.target) == init_script_path) {
    res.headers.emplace_back("Content-Type", "text/javascript; charset=utf-8");
    res.body = init_script;
    return res;
  }
  auto file = config::resolve_page_request(files, path_of(req.target));
  if (!file) {
    res.status = 404;
    return res;
  }
  std::string type(config::content_type_for(file->key));
  res.headers.emplace_back("Content-Type", type);
  res.body =
      type.starts_with("text/html") ? with_init_script(std::move(file->bytes)) : std::move(file->bytes);
  return res;
}

HttpResponse json_answer(Answer answer) {
  return {200, {{"Content-Type", "application/json"}}, answer_text(std::move(answer))};
}

// Keeps the page's settings off the polling thread (the file is synced to disk), newest last: a
// write that a newer one has overtaken is left out.
struct SettingsKeeper {
  std::string file;
  std::mutex mutex;
  std::atomic<std::uint64_t> latest = 0;

  void keep(int port, std::string body, HttpReply reply, std::shared_ptr<SettingsKeeper> self) {
    std::uint64_t mine = ++latest;
    std::thread([self = std::move(self), port, mine, body = std::move(body), reply = std::move(reply)] {
      std::optional<std::string> refusal;
      {
        std::lock_guard lock(self->mutex);
        if (mine == self->latest) refusal = keep_page_settings(self->file, port, body);
      }
      reply(json_answer(refusal ? failure(*refusal) : success(nullptr)));
    }).detach();
  }
};

// Any name, also one with line breaks or none at all, reaches the bridge,
// which answers an unknown one with its JSON error.
void ipc_call(CallQueue& queue, HttpRequest& req, HttpReply reply) {
  std::string name = percent_decoded(path_of(req.target).substr(ipc_prefix.size()));
  nlohmann::json args = nlohmann::json::object();
  if (!req.body.empty()) {
    std::optional<std::string> refusal = depth_refusal(req.body);
    if (!refusal) {
      args = nlohmann::json::parse(req.body, nullptr, false);
      if (args.is_discarded()) refusal = "the arguments are not valid JSON";
    }
    if (refusal) return reply(json_answer(failure(*refusal)));
    req.body = std::string();
  }
  queue.submit(std::move(name), std::move(args), CallContext{},
               [reply = std::move(reply)](Answer a) { reply(json_answer(std::move(a))); });
}

}  // namespace

struct ServeMode::Impl {
  std::string token = platform::random_hex(32);
  std::unique_ptr<LoopbackHttp> http;
  std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
};

ServeMode::ServeMode(CallQueue& queue, const config::AppContext& context, int port, std::string settings_file)
    : impl_(std::make_unique<Impl>()) {
  // The services' init scripts, which the window injects itself, come here as
  // one script that every served page document loads before its own.
  std::string init_script;
  for (const HostService& s : queue.bridge().services) init_script += s.init_script;
  auto screen = std::make_shared<Screen>();
  screen->token = impl_->token;
  HttpRoutes routes;
  routes.screen = [screen](const HttpRequest& req) { return screen->of(req); };
  auto bound_port = std::make_shared<int>(0);
  auto keeper = std::make_shared<SettingsKeeper>();
  keeper->file = std::move(settings_file);
  routes.answer = [&queue, files = context.page_files, init_script, keeper, bound_port](HttpRequest& req,
                                                                                        HttpReply reply) {
    if (req.method == "GET" || req.method == "HEAD") return reply(page_file(files, init_script, req));
    if (req.method == "POST" && path_of(req.target) == kept_settings_path) {
      std::optional<nlohmann::json> kept;
      if (!keeper->file.empty()) kept = kept_page_settings(keeper->file, *bound_port);
      return reply(json_answer(success(kept ? std::move(*kept) : nlohmann::json(nullptr))));
    }
    if (req.method == "POST" && path_of(req.target) == settings_path && !keeper->file.empty())
      return keeper->keep(*bound_port, std::move(req.body), std::move(reply), keeper);
    if (req.method == "POST" && path_of(req.target).starts_with(ipc_prefix))
      return ipc_call(queue, req, std::move(reply));
    reply({req.method == "POST" ? 404 : 405, {{"Content-Type", "text/plain"}}, {}});
  };
  impl_->http = std::make_unique<LoopbackHttp>(port, max_body_size, std::move(routes));
  *bound_port = impl_->http->port();
  const std::string port_text = std::to_string(impl_->http->port());
  screen->hosts = {"127.0.0.1:" + port_text, "localhost:" + port_text};
  screen->origins = {"http://" + screen->hosts[0], "http://" + screen->hosts[1]};
}

ServeMode::~ServeMode() = default;

int ServeMode::port() const { return impl_->http->port(); }
const std::string& ServeMode::token() const { return impl_->token; }
std::string ServeMode::address() const {
  return "http://127.0.0.1:" + std::to_string(port()) + "/#token=" + impl_->token;
}

void ServeMode::listen() {
  std::unique_lock lock(impl_->mutex);
  impl_->stopped.wait(lock, [this] { return impl_->stopping; });
}

void ServeMode::stop() {
  std::lock_guard lock(impl_->mutex);
  impl_->stopping = true;
  impl_->stopped.notify_all();
}

}  // namespace lrv::host
