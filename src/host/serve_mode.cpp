#include "host/serve_mode.h"

#include <httplib.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/page_policy.h"
#include "platform/random_hex.h"

namespace lrv::host {

namespace {

bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string answer_json(const Answer& a) {
  if (a.ok && !a.value_text.empty()) return "{\"ok\":true,\"value\":" + a.value_text + "}";
  nlohmann::json body = a.ok ? nlohmann::json{{"ok", true}, {"value", a.value}}
                             : nlohmann::json{{"ok", false}, {"error", a.error}};
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string path_of(const std::string& target) { return target.substr(0, target.find_first_of("?#")); }

constexpr std::string_view init_script_path = "/lrv-init.js";

// A call waiting on its lane holds its connection's thread; with this many a
// page (six connections at most) and its tests never run out, so a cancel
// always finds a thread.
constexpr std::size_t server_threads = 32;
// Requests one kept-alive connection may carry before the server closes it, so
// the page's calls reuse their connections (the library closes after five).
constexpr std::size_t requests_per_connection = 10'000;

// Puts the init script first in the document's head, as a classic script so
// that it runs before the page's module scripts.
std::string with_init_script(std::string html) {
  auto head = html.find("<head>");
  if (head != std::string::npos)
    html.insert(head + 6, "<script src=\"" + std::string(init_script_path) + "\"></script>");
  return html;
}

}  // namespace

struct ServeMode::Impl {
  httplib::Server server;
  std::string token = platform::random_hex(32);
  int port = -1;
};

ServeMode::ServeMode(CallQueue& queue, const config::AppContext& context, int port)
    : impl_(std::make_unique<Impl>()) {
  httplib::Server& server = impl_->server;
  // The library writes an answer's head and body apart; with Nagle on, the body
  // waited for the page's delayed ACK of the head, about 40 ms a call. Accepted
  // sockets inherit the option from the listening one.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(requests_per_connection);
  server.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
  impl_->port =
      port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (impl_->port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  const std::string port_text = std::to_string(impl_->port);
  std::vector<std::string> hosts = {"127.0.0.1:" + port_text, "localhost:" + port_text};
  std::vector<std::string> origins = {"http://" + hosts[0], "http://" + hosts[1]};

  server.set_pre_routing_handler([hosts, origins](const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    bool host_ok = host == hosts[0] || host == hosts[1];
    std::string origin = req.get_header_value("Origin");
    bool origin_ok = !req.has_header("Origin") || origin == origins[0] || origin == origins[1];
    if (host_ok && origin_ok) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("forbidden", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });

  const config::PackedFiles files = context.page_files;
  // The services' init scripts, which the window injects itself, come here as
  // one script that every served page document loads before its own.
  std::string init_script;
  for (const HostService& s : queue.bridge().services) init_script += s.init_script;
  server.Get(R"(.*)", [files, init_script](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Content-Security-Policy", std::string(page_security_policy));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-cache");
    if (path_of(req.target) == init_script_path) {
      res.set_content(init_script, "text/javascript; charset=utf-8");
      return;
    }
    auto file = config::resolve_page_request(files, path_of(req.target));
    if (!file) {
      res.status = 404;
      return;
    }
    std::string type(config::content_type_for(file->key));
    if (type.starts_with("text/html")) file->bytes = with_init_script(std::move(file->bytes));
    res.set_content(std::move(file->bytes), type);
  });

  server.Post(
      R"(/ipc/(.+))", [&queue, token = impl_->token](const httplib::Request& req, httplib::Response& res) {
        if (!same_secret(req.get_header_value("X-Lrv-Token"), token)) {
          res.status = 403;
          res.set_content("forbidden", "text/plain");
          return;
        }
        std::string name = httplib::detail::decode_url(path_of(req.target).substr(5), false);
        nlohmann::json args = nlohmann::json::object();
        if (!req.body.empty()) {
          args = nlohmann::json::parse(req.body, nullptr, false);
          if (args.is_discarded()) {
            res.set_content(answer_json(failure("the arguments are not valid JSON")), "application/json");
            return;
          }
        }
        auto promise = std::make_shared<std::promise<Answer>>();
        auto done = promise->get_future();
        queue.submit(std::move(name), std::move(args), CallContext{},
                     [promise](Answer a) { promise->set_value(std::move(a)); });
        res.set_content(answer_json(done.get()), "application/json");
      });
}

ServeMode::~ServeMode() = default;

int ServeMode::port() const { return impl_->port; }
const std::string& ServeMode::token() const { return impl_->token; }
std::string ServeMode::address() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/#token=" + impl_->token;
}

void ServeMode::listen() {
  if (!impl_->server.listen_after_bind()) throw std::runtime_error("the loopback server stopped");
}

void ServeMode::stop() {
  // A stop that comes before the loop runs would be lost.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop();
}

}  // namespace lrv::host
