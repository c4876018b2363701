#include "duka/feed/bi5.h"

#include <lzma.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace lrv::duka {

namespace {

std::string lzma_text(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
      return "memory limit reached";
    case LZMA_FORMAT_ERROR:
      return "not an LZMA-alone stream";
    case LZMA_OPTIONS_ERROR:
      return "unsupported stream options";
    case LZMA_DATA_ERROR:
      return "corrupt data";
    case LZMA_BUF_ERROR:
      return "unexpected end of input";
    default:
      return "decoder error " + std::to_string(static_cast<int>(ret));
  }
}

// Closes the decoder on every path.
struct Stream {
  lzma_stream strm = LZMA_STREAM_INIT;
  ~Stream() { lzma_end(&strm); }
};

uint32_t be_u32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

int32_t be_i32(const unsigned char* p) { return static_cast<int32_t>(be_u32(p)); }
float be_f32(const unsigned char* p) { return std::bit_cast<float>(be_u32(p)); }

using Unpacked = Outcome<std::vector<unsigned char>>;

}  // namespace

Unpacked lzma_unpack(const std::vector<unsigned char>& body, std::size_t max_size) {
  Stream s;
  lzma_ret ret = lzma_alone_decoder(&s.strm, lzma_memory_limit);
  if (ret != LZMA_OK) return Unpacked::fail("lzma: " + lzma_text(ret));
  // The header's unpacked size (bytes 5..12) helps to size the buffer; it is
  // trusted only up to the cap.
  std::size_t guess = body.size() * 4;
  if (body.size() >= 13) {
    uint64_t declared = 0;
    for (int i = 0; i < 8; ++i) declared |= uint64_t{body[5 + i]} << (8 * i);
    if (declared != UINT64_MAX) {
      if (declared > max_size)
        return Unpacked::fail("lzma: unpacked size " + std::to_string(declared) + " exceeds the limit");
      guess = static_cast<std::size_t>(declared);
    }
  }
  std::vector<unsigned char> out(std::clamp<std::size_t>(guess, 1024, max_size));
  s.strm.next_in = body.data();
  s.strm.avail_in = body.size();
  std::size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= max_size) return Unpacked::fail("lzma: unpacked data exceeds the limit");
      out.resize(std::min(out.size() * 2, max_size));
    }
    s.strm.next_out = out.data() + produced;
    s.strm.avail_out = out.size() - produced;
    ret = lzma_code(&s.strm, LZMA_FINISH);
    produced = out.size() - s.strm.avail_out;
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) return Unpacked::fail("lzma: " + lzma_text(ret));
    if (s.strm.avail_in == 0 && s.strm.avail_out != 0)
      return Unpacked::fail("lzma: " + lzma_text(LZMA_BUF_ERROR));
  }
  out.resize(produced);
  return {std::move(out), {}};
}

Outcome<std::vector<Tick>> decode_tick_bi5(const std::vector<unsigned char>& bytes, double point) {
  if (bytes.size() % 20 != 0)
    return Outcome<std::vector<Tick>>::fail("bi5 size " + std::to_string(bytes.size()) +
                                            " not multiple of 20");
  std::vector<Tick> ticks;
  ticks.reserve(bytes.size() / 20);
  for (const unsigned char* p = bytes.data(); p != bytes.data() + bytes.size(); p += 20) {
    const int32_t ask = be_i32(p + 4), bid = be_i32(p + 8);
    // No real file holds such a tick: the hour is damaged, as a bad stream is.
    const std::size_t index = ticks.size();
    if (ask == 0 || bid == 0)
      return Outcome<std::vector<Tick>>::fail("bi5 tick " + std::to_string(index) + " has a price of 0");
    if (ask < bid)
      return Outcome<std::vector<Tick>>::fail("bi5 tick " + std::to_string(index) +
                                              " has its ask below its bid");
    ticks.push_back(Tick{static_cast<double>(bid) / point, static_cast<double>(ask) / point, be_u32(p),
                         be_f32(p + 16), be_f32(p + 12)});
  }
  return {std::move(ticks), {}};
}

Outcome<std::vector<M1Bar>> decode_candle_bi5(const std::vector<unsigned char>& bytes, double point) {
  if (bytes.size() % 24 != 0)
    return Outcome<std::vector<M1Bar>>::fail("candle bi5 size " + std::to_string(bytes.size()) +
                                             " not multiple of 24");
  std::vector<M1Bar> bars;
  bars.reserve(bytes.size() / 24);
  for (const unsigned char* p = bytes.data(); p != bytes.data() + bytes.size(); p += 24) {
    const int32_t seconds = be_i32(p);
    const int32_t open = be_i32(p + 4), close = be_i32(p + 8), low = be_i32(p + 12), high = be_i32(p + 16);
    const float volume = be_f32(p + 20);
    if (open == high && high == low && low == close && volume == 0.0f) continue;
    const int64_t ms = std::min<int64_t>(std::max<int64_t>(seconds, 0) * 1000, UINT32_MAX);
    bars.push_back(M1Bar{static_cast<double>(open) / point, static_cast<double>(high) / point,
                         static_cast<double>(low) / point, static_cast<double>(close) / point,
                         static_cast<uint32_t>(ms), volume});
  }
  return {std::move(bars), {}};
}

}  // namespace lrv::duka
