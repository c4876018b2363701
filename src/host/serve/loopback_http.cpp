#include "host/serve/loopback_http.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "host/serve/descriptor_budget.h"
#include "host/serve/head_checks.h"
#include "host/serve/head_deadlines.h"
#include "host/serve/head_gate.h"
#include "host/text_case.h"

namespace lrv::host {

namespace {

// The head of a request (its line and header lines) must fit in this much of
// a connection's memory, which also buffers what the socket delivers.
constexpr std::size_t connection_memory = 128 * 1024;
// A connection that has not sent a trusted head is closed this long after its
// accept, whatever it sends; one idle this long is closed too.
constexpr std::chrono::seconds head_time{5};
// A trusted connection that sends nothing for this long between requests, or
// while sending one, is closed; one whose call is still running is not.
constexpr unsigned idle_timeout_s = 60;
// Connections that only a trusted head may hold, so that the page's calls get through however many
// other connections come: a quarter of the connections where there are few.
constexpr unsigned trusted_reserve = 64;

const char* reason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 413:
      return "Content Too Large";
    case 501:
      return "Not Implemented";
  }
  return "";
}

HttpResponse plain(int status) { return {status, {{"Content-Type", "text/plain"}}, reason(status)}; }

// The Content-Length of the head: 0 when absent, none when it is not one plain number.
std::optional<std::size_t> content_length(const HttpRequest& req) {
  if (req.count("content-length") == 0) return 0;
  if (req.count("content-length") > 1) return std::nullopt;
  return content_length_value(req.value("content-length"));
}

// Queues the answer; its body goes out with the head in one write where the
// socket takes it whole, so the page's next call never waits for a second packet.
MHD_Result send(MHD_Connection* connection, HttpResponse response, bool close) {
  auto* body = new std::string(std::move(response.body));
  MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), [](void* text) { delete static_cast<std::string*>(text); }, body);
  if (!r) {
    delete body;
    return MHD_NO;
  }
  for (const auto& [name, value] : response.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
  if (close) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), r);
  MHD_destroy_response(r);
  return queued;
}

// Paths reach the routes as sent: they decode what they need themselves.
size_t keep_escapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

}  // namespace

// What the server and the answers still to come share: an answer that comes
// after the server closed finds `closing` set and touches no connection.
struct LoopbackHttp::State {
  std::size_t max_body = 0;
  unsigned library_limit = 0;  // the library's own limit of connections
  HttpRoutes routes;
  HeadDeadlines deadlines{head_time};
  MHD_Daemon* daemon = nullptr;
  std::unique_ptr<HeadGate> gate;
  std::atomic<unsigned> handed_count{0};   // connections the gate handed over, until closed
  std::atomic<unsigned> trusted_count{0};  // those of them that sent a trusted head
  std::mutex mutex;
  bool closing = false;
  std::set<MHD_Connection*> suspended;
  // Connections the gate handed over whose start the server has yet to notice, by socket.
  std::unordered_map<int, GatedConnection> handed;
};

namespace {

// One request on its way: its head and body, then its answer.
struct Exchange {
  std::size_t uri_size = 0;  // the request line's target, query included
  bool started = false;
  bool refused = false;
  bool close = false;  // the connection ends with this answer
  HttpRequest request;
  bool answering = false;
  std::mutex mutex;
  std::optional<HttpResponse> response;
  bool suspended = false;
};

using SharedExchange = std::shared_ptr<Exchange>;
using SharedState = std::shared_ptr<LoopbackHttp::State>;

// Whether a connection's heads have proved who sends them (`trusted`, counted in trusted_count,
// from the gate's hand-over when it read a trusted first head; `confirmed` once the server's own
// reading agrees), and how much of its first head the gate read as sent; kept as its socket context.
struct Peer {
  bool trusted = false;
  bool confirmed = false;
  bool first = true;
  std::size_t gated_head = 0;
};

Peer& peer_of(MHD_Connection* connection) {
  return *static_cast<Peer*>(
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
}

int socket_of(MHD_Connection* connection) {
  return MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
}

// The headers, and where the library holds their names and values.
struct HeadersRead {
  HttpHeaders headers;
  HeadParts parts;
};

MHD_Result add_header(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
                      size_t value_size) {
  auto* read = static_cast<HeadersRead*>(cls);
  std::string_view text(value ? value : "", value ? value_size : 0);
  read->headers.emplace_back(lower_case(std::string(key, key_size)), std::string(text));
  read->parts.headers.emplace_back(std::string_view(key, key_size), text);
  return MHD_YES;
}

// A connection's first head the gate has read as sent, and it must be the head
// the library read. A later one the library reads in place, so its bytes are at
// hand from the method on, and they must be its parts and the library's cuts.
bool holds_nul(MHD_Connection* connection, const char* method, const char* url, const char* version,
               std::size_t uri_size, HeadersRead& read) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (!info) return true;
  Peer& peer = peer_of(connection);
  if (peer.first) {
    peer.first = false;
    return info->header_size > peer.gated_head;
  }
  read.parts.method = method;
  read.parts.target = std::string_view(url, uri_size);
  read.parts.version = version;
  return !head_is_its_parts(std::string_view(method, info->header_size), read.parts);
}

// The first call for a request, once its head is in: screened, and a body of
// the wrong kind or size refused, before a byte of the body is read. A trusted
// head ends the connection's wait for one; an untrusted connection reads no
// body, keeps its deadline and is closed once answered.
MHD_Result start(LoopbackHttp::State& state, MHD_Connection* connection, const char* url, const char* method,
                 const char* version, Exchange& exchange) {
  exchange.started = true;
  HttpRequest& req = exchange.request;
  req.method = method;
  req.target = url;
  HeadersRead read;
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, add_header, &read);
  const bool nul = holds_nul(connection, method, url, version, exchange.uri_size, read);
  req.headers = std::move(read.headers);
  Screening screening;
  if (nul)
    screening.refusal = plain(400);
  else
    screening = state.routes.screen(req);
  std::optional<HttpResponse> refusal = std::move(screening.refusal);
  Peer& peer = peer_of(connection);
  if (!refusal && screening.trusted && !peer.confirmed) {
    state.deadlines.disarm(connection);
    peer.confirmed = true;
    if (!peer.trusted) ++state.trusted_count;
    peer.trusted = true;
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, idle_timeout_s);
  } else if (!peer.confirmed && peer.trusted) {
    // The gate's reading of the head and the server's differ: it is closed once answered.
    peer.trusted = false;
    --state.trusted_count;
  }
  exchange.close = !peer.confirmed;
  std::optional<std::size_t> length = content_length(req);
  if (!refusal && (req.count("transfer-encoding") > 0 || !length))
    refusal = plain(req.count("transfer-encoding") > 0 ? 501 : 400);
  if (!refusal && *length > (screening.trusted ? state.max_body : 0)) refusal = plain(413);
  if (refusal) {
    exchange.refused = true;
    return send(connection, std::move(*refusal), true);
  }
  req.body.reserve(*length);
  return MHD_YES;
}

// Hands the whole request to the routes; waits, holding no thread, for an
// answer that does not come at once.
MHD_Result answer(const SharedState& state, MHD_Connection* connection, const SharedExchange& exchange) {
  exchange->answering = true;
  state->routes.answer(exchange->request, [state, connection, exchange](HttpResponse response) {
    std::lock_guard lock(exchange->mutex);
    exchange->response = std::move(response);
    if (!exchange->suspended) return;
    exchange->suspended = false;
    std::lock_guard server(state->mutex);
    if (state->closing) return;
    state->suspended.erase(connection);
    MHD_resume_connection(connection);
  });
  std::lock_guard lock(exchange->mutex);
  if (exchange->response) return send(connection, std::move(*exchange->response), exchange->close);
  std::lock_guard server(state->mutex);
  if (state->closing) return MHD_NO;
  exchange->suspended = true;
  state->suspended.insert(connection);
  MHD_suspend_connection(connection);
  return MHD_YES;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char* version, const char* upload_data, size_t* upload_size,
                      void** exchange_slot) {
  const SharedState& state = *static_cast<SharedState*>(cls);
  const SharedExchange& exchange = *static_cast<SharedExchange*>(*exchange_slot);
  if (!exchange->started) return start(*state, connection, url, method, version, *exchange);
  if (exchange->refused) return MHD_NO;
  if (*upload_size > 0) {
    // Content-Length bounds what comes, so the body never passes the cap.
    exchange->request.body.append(upload_data, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  if (!exchange->answering) return answer(state, connection, exchange);
  // Resumed: the answer has come, unless the server is closing.
  std::lock_guard lock(exchange->mutex);
  if (!exchange->response) return MHD_NO;
  return send(connection, std::move(*exchange->response), exchange->close);
}

// Each request's exchange begins with its request line, whose target is seen whole only here.
void* on_uri(void*, const char* uri, MHD_Connection*) {
  auto exchange = std::make_shared<Exchange>();
  exchange->uri_size = std::strlen(uri);
  return new SharedExchange(std::move(exchange));
}

void on_completed(void*, MHD_Connection*, void** exchange_slot, MHD_RequestTerminationCode) {
  delete static_cast<SharedExchange*>(*exchange_slot);
  *exchange_slot = nullptr;
}

// Both notices come on the server's thread, the closing one before the socket
// is closed, so a deadline never shuts down a descriptor that names another file.
void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                   MHD_ConnectionNotificationCode code) {
  const SharedState& state = *static_cast<SharedState*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    state->deadlines.disarm(connection);
    if (static_cast<Peer*>(*socket_context)->trusted) --state->trusted_count;
    --state->handed_count;
    delete static_cast<Peer*>(*socket_context);
    *socket_context = nullptr;
    return;
  }
  auto* peer = new Peer;
  *socket_context = peer;
  const int fd = socket_of(connection);
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto accepted = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(state->mutex);
    if (auto it = state->handed.find(fd); it != state->handed.end()) {
      peer->gated_head = it->second.head_size;
      peer->trusted = it->second.trusted;
      accepted = it->second.accepted;
      state->handed.erase(it);
    }
  }
  // A trusted head has its answer coming: no later connection takes its place.
  if (!peer->trusted) state->deadlines.arm(connection, fd, accepted);
}

// The gate's connection goes on to the server, which closes it should it fail to take it. The
// library would drop one beyond its limit unseen, so that the count never learnt it had gone.
void hand_over(LoopbackHttp::State& state, const GatedConnection& gated) {
  if (state.handed_count >= state.library_limit) {
    ::close(gated.fd);
    return;
  }
  {
    std::lock_guard lock(state.mutex);
    state.handed[gated.fd] = gated;
  }
  ++state.handed_count;
  if (gated.trusted) ++state.trusted_count;
  if (MHD_add_connection(state.daemon, gated.fd, reinterpret_cast<const sockaddr*>(&gated.peer),
                         sizeof gated.peer) == MHD_YES)
    return;
  // Not taken before its start was noticed: it is no longer held.
  std::lock_guard lock(state.mutex);
  if (state.handed.erase(gated.fd) > 0) {
    --state.handed_count;
    if (gated.trusted) --state.trusted_count;
  }
}

// Whether the routes trust a whole head as the gate read it, before the server reads it.
bool trusted_head(const HttpRoutes& routes, std::string_view head) {
  std::optional<HeadParts> parts = split_head(head);
  if (!parts) return false;
  HttpRequest req;
  req.method = parts->method;
  req.target = parts->target;
  for (const auto& [name, value] : parts->headers)
    req.headers.emplace_back(lower_case(std::string(name)), value);
  Screening screening = routes.screen(req);
  return !screening.refusal && screening.trusted;
}

}  // namespace

std::size_t HttpRequest::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; }));
}

std::string HttpRequest::value(std::string_view name) const {
  auto it = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
  return it == headers.end() ? std::string() : it->second;
}

LoopbackHttp::LoopbackHttp(int port, std::size_t max_body, HttpRoutes routes)
    : state_(std::make_shared<State>()) {
  state_->max_body = max_body;
  state_->routes = std::move(routes);
  const unsigned budget = connection_budget();
  // The gate holds the connections to the budget; one it cut stays the library's until the library
  // notices, so the library's limit stands above the budget.
  state_->library_limit = 2 * budget;
  // The gate takes the connections, so the library listens on no socket of its own.
  state_->daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_NO_LISTEN_SOCKET,
      0, nullptr, nullptr, on_request, &state_, MHD_OPTION_CONNECTION_LIMIT, state_->library_limit,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(head_time.count()),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, connection_memory, MHD_OPTION_NOTIFY_COMPLETED, on_completed,
      &state_, MHD_OPTION_NOTIFY_CONNECTION, on_connection, &state_, MHD_OPTION_UNESCAPE_CALLBACK,
      keep_escapes, nullptr, MHD_OPTION_URI_LOG_CALLBACK, on_uri, nullptr, MHD_OPTION_STRICT_FOR_CLIENT, 0,
      MHD_OPTION_END);
  if (!state_->daemon) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  State* state = state_.get();
  try {
    state_->gate = std::make_unique<HeadGate>(
        port, connection_memory, budget, std::min(trusted_reserve, budget / 4), head_time,
        state_->handed_count, state_->trusted_count,
        [state](std::string_view head) { return trusted_head(state->routes, head); },
        [state](const GatedConnection& gated) { hand_over(*state, gated); },
        [state](std::chrono::steady_clock::time_point accepted_before) {
          return state->deadlines.cut_first(accepted_before);
        });
  } catch (...) {
    MHD_stop_daemon(state_->daemon);
    throw;
  }
  port_ = state_->gate->port();
}

LoopbackHttp::~LoopbackHttp() {
  state_->gate.reset();
  {
    // The daemon may not stop with a connection suspended: each is resumed and then closed.
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
    for (MHD_Connection* c : state_->suspended) MHD_resume_connection(c);
    state_->suspended.clear();
  }
  MHD_stop_daemon(state_->daemon);
}

}  // namespace lrv::host
