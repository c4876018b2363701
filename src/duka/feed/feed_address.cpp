#include "duka/feed/feed_address.h"

#include "duka/number_text.h"

namespace lrv::duka {

namespace {

// A symbol segment with every byte outside the unreserved set percent-encoded,
// so no symbol can add a query, a fragment or a path step to the address.
std::string path_segment(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
        u == '_' || u == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    }
  }
  return out;
}

std::string day_path(const std::string& base, const std::string& symbol, int32_t year, int32_t month,
                     int32_t day) {
  return symbol_url(base, symbol) + zero_padded(year, 4) + "/" + zero_padded(month, 2) + "/" +
         zero_padded(day, 2) + "/";
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string symbol_url(const std::string& base, const std::string& symbol) {
  return base + "/" + path_segment(symbol) + "/";
}

std::string tick_file_url(const std::string& base, const std::string& symbol, const HourSlot& slot) {
  return day_path(base, symbol, slot.year, slot.month, slot.day) + zero_padded(slot.hour, 2) + "h_ticks.bi5";
}

std::string candle_file_url(const std::string& base, const std::string& symbol, const DaySlot& slot) {
  return day_path(base, symbol, slot.year, slot.month, slot.day) + "BID_candles_min_1.bi5";
}

bool is_loopback_http(const std::string& base) {
  for (const char* host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (!starts_with(base, host)) continue;
    const std::size_t end = std::string(host).size();
    if (base.size() == end || base[end] == ':' || base[end] == '/') return true;
  }
  return false;
}

std::optional<std::string> check_feed_base_url(const std::string& base) {
  if (starts_with(base, "https://") && base.size() > 8) return std::nullopt;
  if (is_loopback_http(base)) return std::nullopt;
  return "feed address must be https (plain http only to a loopback host): " + base;
}

}  // namespace lrv::duka
