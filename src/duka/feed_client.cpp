#include "duka/feed_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "duka/feed_address.h"

namespace lrv::duka {

struct FeedClient {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  long timeout_ms = 0;
  const char* protocols = "https";
};

void FeedClientDeleter::operator()(FeedClient* client) const {
  if (client->share) curl_share_cleanup(client->share);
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

int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const FeedSession*>(user)->stopped() ? 1 : 0;
}

}  // namespace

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
  client->timeout_ms = static_cast<long>(settings.timeout.count());
  client->protocols = is_loopback_http(settings.base_url) ? "http,https" : "https";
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

HttpReply FeedSession::get(const std::string& url) {
  HttpReply reply;
  if (!handle_) {
    reply.error = "cannot create a request handle";
    return reply;
  }
  CURL* curl = static_cast<CURL*>(handle_);
  curl_easy_reset(curl);
  char error_text[CURL_ERROR_SIZE] = {0};
  BodySink sink{&reply.body};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SHARE, client_->share);
  // The limit of the shared cache; libcurl's default of 5 would close the connections of the
  // other sessions as each one comes back.
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, connections_);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, feed_user_agent);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, client_->timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, client_->protocols);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (stop_) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_stop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (code == CURLE_OK) {
    reply.kind = HttpReply::Kind::answered;
    return reply;
  }
  reply.error = sink.too_large  ? "body larger than " + std::to_string(max_body_size) + " bytes"
                : error_text[0] ? std::string(error_text)
                                : std::string(curl_easy_strerror(code));
  if (reply.status == 0) {
    reply.kind = HttpReply::Kind::transport_failed;
  } else if (reply.status == 200) {
    reply.kind = HttpReply::Kind::body_failed;
  } else {
    reply.kind = HttpReply::Kind::answered;
  }
  reply.body.clear();
  return reply;
}

}  // namespace lrv::duka
