#include "bi5_fixtures.h"

#include <lzma.h>

#include <bit>
#include <stdexcept>

namespace lrv::duka::testing {

namespace {

void put_be32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::vector<unsigned char> run_encoder(lzma_stream& strm, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> out(data.size() + data.size() / 2 + 1024);
  strm.next_in = data.data();
  strm.avail_in = data.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  lzma_ret ret = LZMA_OK;
  while (ret == LZMA_OK) ret = lzma_code(&strm, LZMA_FINISH);
  const std::size_t produced = out.size() - strm.avail_out;
  lzma_end(&strm);
  if (ret != LZMA_STREAM_END) throw std::runtime_error("lzma encoder failed");
  out.resize(produced);
  return out;
}

void put_le(std::vector<unsigned char>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

std::vector<unsigned char> lzma_pack(const std::vector<unsigned char>& data, HeaderForm form) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("lzma preset");
  lzma_stream strm = LZMA_STREAM_INIT;
  if (form != HeaderForm::known_size_without_end_marker) {
    if (lzma_alone_encoder(&strm, &options) != LZMA_OK) throw std::runtime_error("lzma_alone_encoder");
    auto out = run_encoder(strm, data);
    if (form == HeaderForm::known_size_with_end_marker)
      for (int i = 0; i < 8; ++i) out[5 + i] = static_cast<unsigned char>(uint64_t{data.size()} >> (8 * i));
    return out;
  }
  options.ext_flags = 0;
  lzma_set_ext_size(options, data.size());
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_raw_encoder(&strm, filters) != LZMA_OK) throw std::runtime_error("lzma_raw_encoder");
  const auto stream = run_encoder(strm, data);
  std::vector<unsigned char> out;
  out.push_back(static_cast<unsigned char>((options.pb * 5 + options.lp) * 9 + options.lc));
  put_le(out, options.dict_size, 4);
  put_le(out, data.size(), 8);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

std::vector<unsigned char> tick_bytes(const std::vector<FeedTick>& ticks) {
  std::vector<unsigned char> out;
  out.reserve(ticks.size() * 20);
  for (const auto& t : ticks) {
    put_be32(out, t.ms);
    put_be32(out, static_cast<uint32_t>(t.ask));
    put_be32(out, static_cast<uint32_t>(t.bid));
    put_be32(out, std::bit_cast<uint32_t>(t.ask_volume));
    put_be32(out, std::bit_cast<uint32_t>(t.bid_volume));
  }
  return out;
}

std::vector<unsigned char> candle_bytes(const std::vector<FeedCandle>& candles) {
  std::vector<unsigned char> out;
  out.reserve(candles.size() * 24);
  for (const auto& c : candles) {
    put_be32(out, static_cast<uint32_t>(c.seconds));
    put_be32(out, static_cast<uint32_t>(c.open));
    put_be32(out, static_cast<uint32_t>(c.close));
    put_be32(out, static_cast<uint32_t>(c.low));
    put_be32(out, static_cast<uint32_t>(c.high));
    put_be32(out, std::bit_cast<uint32_t>(c.volume));
  }
  return out;
}

std::vector<FeedTick> synthetic_ticks(std::size_t count, int32_t base_price) {
  std::vector<FeedTick> ticks;
  ticks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto step = static_cast<int32_t>((i * 7919) % 41) - 20;
    const int32_t bid = base_price + step;
    ticks.push_back(FeedTick{static_cast<uint32_t>(i * 3600000 / (count ? count : 1)), bid + 2, bid,
                             1.5f + static_cast<float>(i % 3), 0.75f});
  }
  return ticks;
}

}  // namespace lrv::duka::testing
