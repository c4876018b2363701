#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "duka/feed/bi5.h"
#include "duka/feed/feed_settings.h"
#include "duka/outcome.h"

namespace lrv::duka {

// The largest body an hour file can have: it unpacks to at most
// max_hour_ticks_size (400,000 ticks of 20 bytes), and LZMA stores even bytes
// that do not compress at all in little over 8 bits each (8 MB of random
// bytes pack into 8.11 MB), so 9 bits a byte and the 13-byte header bound it.
// A day of candles is far smaller. A larger body is refused as it comes.
inline constexpr std::size_t max_body_size = max_hour_ticks_size / 8 * 9 + 13;

// The HTTP client of one scheduler run or one probe: connections, DNS and TLS
// sessions are shared by every session opened on it.
struct FeedClient;

struct FeedClientDeleter {
  void operator()(FeedClient* client) const;
};
using FeedClientHandle = std::shared_ptr<FeedClient>;

// Builds a client for the settings' base address and timeout, or answers why
// it cannot be built.
Outcome<FeedClientHandle> build_feed_client(const FeedSettings& settings);

// What one GET brought back.
struct HttpReply {
  // held: the connection stood and the request went out, but no byte of an answer came within the
  // stall limit. closed: the request went out and the connection was closed with no answer.
  // unreachable: no connection could be made (refused, timed out, name not resolved).
  // proxy_refused: the proxy turned the connection away: an error status to the tunnel's CONNECT, a
  // SOCKS failure reply or refused authentication (`error` names it). handshake_failed: the
  // connection stood and its TLS handshake failed (a certificate the client does not trust, the
  // handshake reset).
  enum class Kind {
    answered,
    transport_failed,
    held,
    closed,
    body_failed,
    unreachable,
    proxy_refused,
    handshake_failed
  };
  Kind kind = Kind::transport_failed;
  long status = 0;
  std::vector<unsigned char> body;
  std::string error;
  std::optional<std::chrono::seconds> retry_after;  // a Retry-After header, in seconds or as a date
  std::string waf_action;                           // the x-amzn-waf-action header, empty when none
  std::string cf_mitigated;                         // the cf-mitigated header, empty when none
  std::string content_type;                         // the Content-Type header, empty when none
  bool body_too_large = false;                      // the body read ended at max_body_size
};

// How a transfer that libcurl ended with `curl_code` failed: `status` is the answer's (0 when none
// came), `connect_status` the proxy's answer to the tunnel (0 when none), `proxy_code` libcurl's
// detail of a failed SOCKS handshake (0 when none), `connected` whether a connection stood, `sent`
// whether the request went out.
HttpReply::Kind failed_transfer_kind(int curl_code, long status, long connect_status, long proxy_code,
                                     bool connected, bool sent);

// What a SOCKS proxy answered when it turned the connection away, from libcurl's detail; none for a
// failure that is no answer of the proxy's (a connection to it that broke, a name not resolved).
std::optional<std::string> socks_refusal(long proxy_code);

// A Retry-After value as a wait: delay seconds, or an HTTP date (a date already past waits 0)
// measured from the answer's own Date header when `date` reads as one, else from `now_unix`, so that
// a local clock that is off does not stretch or drop the pause. None for any other text.
std::optional<std::chrono::seconds> retry_after_value(const std::string& text, int64_t now_unix,
                                                      const std::string& date = {});

// The proxy libcurl takes from the environment for `url` (<scheme>_proxy, its upper-case form but
// for http, then all_proxy), without the credentials it may carry; empty when none is set or when
// no_proxy names the host ("*", the host itself, or a domain it lies in). Everything up to the
// last '@' of its address goes, so that a password holding '@', '/' or '#' unencoded is never shown.
std::string proxy_for(const std::string& url);

// A text of libcurl's for a transfer of `url` without any part of the proxy setting's user and
// password: the setting as it stands is named by `proxy_for`'s form, and any other trace of its
// credentials is cut.
std::string without_proxy_credentials(const std::string& text, const std::string& url);

// Asked while a transfer runs (about once a second when nothing moves): true ends it at once.
using StopCheck = std::function<bool()>;

// One request handle, used by one thread at a time. `sessions` is the number of sessions that use
// the client at once: its connection cache keeps as many connections, so that each session goes on
// with its own.
class FeedSession {
 public:
  explicit FeedSession(FeedClientHandle client, uint32_t sessions = 1, StopCheck stop = {});
  ~FeedSession();
  FeedSession(const FeedSession&) = delete;
  FeedSession& operator=(const FeedSession&) = delete;

  // False when the handle could not be made; every get then fails.
  bool usable() const { return handle_ != nullptr; }
  // Whether the stop check says stop; a transfer it ended fails as transport_failed.
  bool stopped() const { return stop_ && stop_(); }
  // `fresh`: on a new connection, not one kept from an earlier answer.
  HttpReply get(const std::string& url, bool fresh = false);

 private:
  FeedClientHandle client_;
  long connections_;
  StopCheck stop_;
  void* handle_ = nullptr;
};

}  // namespace lrv::duka
