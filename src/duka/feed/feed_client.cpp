#include "duka/feed/feed_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "duka/feed/feed_address.h"

namespace lrv::duka {

struct FeedClient {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  long stall_seconds = 1;
  long connect_ms = 1000;
  long transfer_ms = 0;
  std::function<int64_t()> now_unix;
  const char* protocols = "https";
  curl_slist* headers = nullptr;  // the request's own headers, shared by every session
};

void FeedClientDeleter::operator()(FeedClient* client) const {
  if (client->share) curl_share_cleanup(client->share);
  curl_slist_free_all(client->headers);
  delete client;
}

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<FeedClient*>(user)->locks[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<FeedClient*>(user)->locks[data].unlock();
}

std::once_flag global_init_once;
CURLcode global_init_result = CURLE_OK;

struct BodySink {
  std::vector<unsigned char>* body;
  bool too_large = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > max_body_size) {
    sink->too_large = true;
    return 0;
  }
  sink->body->insert(sink->body->end(), data, data + n);
  return n;
}

// The headers the fetch reads: Retry-After with the answer's Date, the firewalls' challenge
// markers and the content type.
struct HeaderSink {
  HttpReply* reply;
  std::string retry_after;
  std::string date;
};

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

bool named(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return true;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<HeaderSink*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  // A new status line starts the headers of another answer (after a redirect or a 100).
  if (line.rfind("HTTP/", 0) == 0) {
    sink->retry_after.clear();
    sink->date.clear();
    sink->reply->waf_action.clear();
    sink->reply->cf_mitigated.clear();
    sink->reply->content_type.clear();
  } else if (named(line, "retry-after")) {
    sink->retry_after = trimmed(line.substr(12));
  } else if (named(line, "date")) {
    sink->date = trimmed(line.substr(5));
  } else if (named(line, "x-amzn-waf-action")) {
    sink->reply->waf_action = trimmed(line.substr(18));
  } else if (named(line, "cf-mitigated")) {
    sink->reply->cf_mitigated = trimmed(line.substr(13));
  } else if (named(line, "content-type")) {
    sink->reply->content_type = trimmed(line.substr(13));
  }
  return n;
}

int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const FeedSession*>(user)->stopped() ? 1 : 0;
}

// An HTTP date: it names a weekday and holds a colon; libcurl reads the three forms HTTP allows.
std::optional<int64_t> http_date_unix(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front())) ||
      text.find(':') == std::string::npos)
    return std::nullopt;
  const time_t at = curl_getdate(text.c_str(), nullptr);
  if (at == -1) return std::nullopt;
  return static_cast<int64_t>(at);
}

// The value of an environment variable, empty when unset.
std::string env_text(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The host of an address: between "://" and the port, the path or the end; an IPv6 address without
// its brackets.
std::string url_host(const std::string& url) {
  const auto scheme_end = url.find("://");
  std::string_view rest(url);
  rest.remove_prefix(scheme_end == std::string::npos ? 0 : scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (!rest.empty() && rest.front() == '[') return lowered(rest.substr(1, rest.find(']') - 1));
  return lowered(rest.substr(0, rest.find(':')));
}

// Whether no_proxy (or NO_PROXY) keeps the host off the proxy, as libcurl reads it.
bool bypasses_proxy(const std::string& host) {
  std::string list = env_text("no_proxy");
  if (list.empty()) list = env_text("NO_PROXY");
  std::size_t at = 0;
  while (at < list.size()) {
    const auto end = list.find_first_of(", ", at);
    std::string entry = lowered(std::string_view(list).substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? list.size() : end + 1;
    if (entry == "*") return true;
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) continue;
    if (host == entry) return true;
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> socks_refusal(long proxy_code) {
  switch (static_cast<CURLproxycode>(proxy_code)) {
    case CURLPX_NO_AUTH:
      return "no authentication method was acceptable";
    case CURLPX_USER_REJECTED:
      return "the username and password were refused";
    case CURLPX_GSSAPI:
    case CURLPX_GSSAPI_PERMSG:
    case CURLPX_GSSAPI_PROTECTION:
      return "the GSS-API authentication failed";
    case CURLPX_BAD_VERSION:
      return "an answer of another SOCKS version";
    case CURLPX_REQUEST_FAILED:
      return "the request was rejected";
    case CURLPX_IDENTD:
    case CURLPX_IDENTD_DIFFER:
      return "the request was rejected by its identd check";
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
      return "general SOCKS server failure";
    case CURLPX_REPLY_NOT_ALLOWED:
      return "connection not allowed by its rules";
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
      return "network unreachable";
    case CURLPX_REPLY_HOST_UNREACHABLE:
      return "host unreachable";
    case CURLPX_REPLY_CONNECTION_REFUSED:
      return "connection refused";
    case CURLPX_REPLY_TTL_EXPIRED:
      return "TTL expired";
    case CURLPX_REPLY_COMMAND_NOT_SUPPORTED:
      return "command not supported";
    case CURLPX_REPLY_ADDRESS_TYPE_NOT_SUPPORTED:
      return "address type not supported";
    case CURLPX_REPLY_UNASSIGNED:
      return "a reply code SOCKS does not assign";
    default:
      return std::nullopt;
  }
}

std::optional<std::chrono::seconds> retry_after_value(const std::string& text, int64_t now_unix,
                                                      const std::string& date) {
  if (text.empty()) return std::nullopt;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (text.size() > 9) return std::nullopt;
    return std::chrono::seconds(std::stol(text));
  }
  const auto at = http_date_unix(text);
  if (!at) return std::nullopt;
  const int64_t from = http_date_unix(date).value_or(now_unix);
  return std::chrono::seconds(std::max<int64_t>(0, *at - from));
}

namespace {

// The proxy setting libcurl takes for `url`, as it stands; empty when none applies.
std::string proxy_setting(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos) return {};
  std::string name = lowered(std::string_view(url).substr(0, colon)) + "_proxy";
  std::string proxy = env_text(name);
  if (proxy.empty() && name != "http_proxy") {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    proxy = env_text(name);
  }
  if (proxy.empty()) proxy = env_text("all_proxy");
  if (proxy.empty()) proxy = env_text("ALL_PROXY");
  if (proxy.empty() || bypasses_proxy(url_host(url))) return {};
  return proxy;
}

// Where the user and password of a proxy setting start, and where its host does: equal when it
// carries none. Its host follows the last '@', whatever the password holds.
std::pair<std::size_t, std::size_t> credentials_span(const std::string& proxy) {
  const auto scheme_end = proxy.find("://");
  const std::size_t from = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  const auto at = proxy.rfind('@');
  return {from, at == std::string::npos || at < from ? from : at + 1};
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::string proxy_for(const std::string& url) {
  std::string proxy = proxy_setting(url);
  const auto [from, host] = credentials_span(proxy);
  proxy.erase(from, host - from);
  return proxy;
}

std::string without_proxy_credentials(const std::string& text, const std::string& url) {
  const std::string proxy = proxy_setting(url);
  const auto [from, host] = credentials_span(proxy);
  if (host == from) return text;
  std::string out = text;
  replace_all(out, proxy, proxy_for(url));
  // Whatever libcurl made of the setting, no piece of the user and password stays: the whole of
  // them, then each part between the characters that split them, the longest first.
  const std::string credentials = proxy.substr(from, host - 1 - from);
  std::vector<std::string> pieces{credentials};
  std::size_t at = 0;
  while (at <= credentials.size()) {
    const auto end = std::min(credentials.find_first_of(":@/#?", at), credentials.size());
    pieces.push_back(credentials.substr(at, end - at));
    at = end + 1;
  }
  std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& piece : pieces)
    if (piece.size() >= 3) replace_all(out, piece, "***");
  return out;
}

HttpReply::Kind failed_transfer_kind(int curl_code, long status, long connect_status, long proxy_code,
                                     bool connected, bool sent) {
  if (connect_status >= 400) return HttpReply::Kind::proxy_refused;
  if (curl_code == CURLE_PROXY && socks_refusal(proxy_code)) return HttpReply::Kind::proxy_refused;
  if (status == 200) return HttpReply::Kind::body_failed;
  if (status != 0) return HttpReply::Kind::answered;
  const auto code = static_cast<CURLcode>(curl_code);
  const bool no_connection = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                             code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_OPERATION_TIMEDOUT;
  if (!connected && !sent && no_connection) return HttpReply::Kind::unreachable;
  // Behind socks5:// or socks4:// the feed's name is looked up here once the proxy has answered.
  if (code == CURLE_PROXY && proxy_code == CURLPX_RESOLVE_HOST) return HttpReply::Kind::unreachable;
  const bool tls = code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION ||
                   code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_CIPHER ||
                   code == CURLE_SSL_ISSUER_ERROR || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
                   code == CURLE_SSL_INVALIDCERTSTATUS;
  if (!sent && tls) return HttpReply::Kind::handshake_failed;
  const bool closed = code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR;
  if (sent && code == CURLE_OPERATION_TIMEDOUT) return HttpReply::Kind::held;
  if (sent && closed) return HttpReply::Kind::closed;
  return HttpReply::Kind::transport_failed;
}

Outcome<FeedClientHandle> build_feed_client(const FeedSettings& settings) {
  if (auto bad = check_feed_base_url(settings.base_url)) return Outcome<FeedClientHandle>::fail(*bad);
  std::call_once(global_init_once, [] { global_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global_init_result != CURLE_OK)
    return Outcome<FeedClientHandle>::fail(std::string("http client: ") +
                                           curl_easy_strerror(global_init_result));
  FeedClientHandle client(new FeedClient, FeedClientDeleter{});
  client->share = curl_share_init();
  if (!client->share)
    return Outcome<FeedClientHandle>::fail("http client: cannot create the connection share");
  curl_share_setopt(client->share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(client->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(client->share, CURLSHOPT_USERDATA, client.get());
  for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
    curl_share_setopt(client->share, CURLSHOPT_SHARE, data);
  client->stall_seconds = std::max<long>(1, static_cast<long>((settings.timeout.count() + 999) / 1000));
  client->connect_ms = std::max<long>(1, static_cast<long>(settings.connect_timeout.count()));
  client->transfer_ms = std::max<long>(0, static_cast<long>(settings.transfer_limit.count()));
  client->now_unix = settings.now_unix ? settings.now_unix : system_now_unix;
  client->protocols = is_loopback_http(settings.base_url) ? "http,https" : "https";
  // No Accept-Encoding goes out, as the feed packs its own files; a body a proxy compresses anyway
  // is still read, as the decoding option is set.
  client->headers = curl_slist_append(nullptr, "Accept-Encoding:");
  if (!client->headers)
    return Outcome<FeedClientHandle>::fail("http client: cannot build the request headers");
  return {std::move(client), {}};
}

FeedSession::FeedSession(FeedClientHandle client, uint32_t sessions, StopCheck stop)
    : client_(std::move(client)),
      connections_(std::max<long>(sessions, 1)),
      stop_(std::move(stop)),
      handle_(curl_easy_init()) {}

FeedSession::~FeedSession() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

HttpReply FeedSession::get(const std::string& url, bool fresh) {
  HttpReply reply;
  if (!handle_) {
    reply.error = "cannot create a request handle";
    return reply;
  }
  CURL* curl = static_cast<CURL*>(handle_);
  curl_easy_reset(curl);
  char error_text[CURL_ERROR_SIZE] = {0};
  BodySink sink{&reply.body};
  HeaderSink headers{&reply, {}, {}};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SHARE, client_->share);
  // The limit of the shared cache; libcurl's default of 5 would close the connections of the
  // other sessions as each one comes back.
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, connections_);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, feed_user_agent);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, client_->headers);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
  // A slow transfer goes on while bytes come (no byte for the stall limit, waiting for the answer
  // included, ends it) up to the bound of a whole transfer; the connection has its own limit.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, client_->connect_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, client_->transfer_ms);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, client_->stall_seconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, client_->protocols);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
  if (stop_) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_stop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (!headers.retry_after.empty())
    reply.retry_after = retry_after_value(headers.retry_after, client_->now_unix(), headers.date);
  if (code == CURLE_OK) {
    reply.kind = HttpReply::Kind::answered;
    return reply;
  }
  reply.body_too_large = sink.too_large;
  reply.error = sink.too_large  ? "body larger than " + std::to_string(max_body_size) + " bytes"
                : error_text[0] ? without_proxy_credentials(error_text, url)
                                : std::string(curl_easy_strerror(code));
  curl_off_t sent_at = 0;
  curl_off_t connected_at = 0;
  curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &sent_at);
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected_at);
  long connect_status = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  long proxy_code = 0;
  curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &proxy_code);
  const bool stop = stopped();
  reply.kind = stop ? HttpReply::Kind::transport_failed
                    : failed_transfer_kind(code, reply.status, connect_status, proxy_code, connected_at > 0,
                                           sent_at > 0);
  const std::string proxy = proxy_for(url);
  const std::string proxy_name = "the proxy " + (proxy.empty() ? std::string() : proxy + " ");
  if (reply.kind == HttpReply::Kind::proxy_refused) {
    reply.error = connect_status >= 400
                      ? proxy_name + "refused the tunnel (HTTP " + std::to_string(connect_status) + ")"
                      : proxy_name + "refused the connection (SOCKS: " + *socks_refusal(proxy_code) + ")";
  } else if (reply.kind == HttpReply::Kind::unreachable && code == CURLE_PROXY &&
             proxy_code == CURLPX_RESOLVE_HOST) {
    reply.error += " (looked up on this computer, not by the proxy " + proxy + ")";
  } else if (reply.kind == HttpReply::Kind::unreachable && !proxy.empty()) {
    // Through a proxy, every connection the client makes is to the proxy.
    reply.error = proxy_name + "cannot be reached: " + reply.error;
  }
  reply.body.clear();
  return reply;
}

}  // namespace lrv::duka
