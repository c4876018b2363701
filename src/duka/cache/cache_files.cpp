#include "duka/cache/cache_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <optional>

#include "duka/file_io.h"

namespace lrv::duka {

namespace {

void put_u32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put_u64(std::vector<unsigned char>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put_f64(std::vector<unsigned char>& out, double v) { put_u64(out, std::bit_cast<uint64_t>(v)); }
void put_f32(std::vector<unsigned char>& out, float v) { put_u32(out, std::bit_cast<uint32_t>(v)); }

// The count of records of a file image of `size` bytes, when the image holds them all.
template <std::size_t Size>
std::optional<uint64_t> counted_records(const unsigned char* bytes, std::size_t size) {
  if (size < 4) return std::nullopt;
  const uint64_t count = get_u32(bytes);
  if (count > (size - 4) / Size) return std::nullopt;
  return count;
}

// Checks the count against the length and reserves only what the file holds.
template <class Record, std::size_t Size, class Decode>
Outcome<std::vector<Record>> parse_records(const std::vector<unsigned char>& bytes, Decode decode) {
  const auto counted = counted_records<Size>(bytes.data(), bytes.size());
  if (!counted) return Outcome<std::vector<Record>>::fail(short_file_text);
  const uint64_t count = *counted;
  std::vector<Record> records;
  records.reserve(count);
  const unsigned char* p = bytes.data() + 4;
  for (uint64_t i = 0; i < count; ++i, p += Size) records.push_back(decode(p));
  return {std::move(records), {}};
}

Tick decode_tick(const unsigned char* p) {
  return Tick{get_f64(p + 4), get_f64(p + 12), get_u32(p), get_f32(p + 20), get_f32(p + 24)};
}

M1Bar decode_bar(const unsigned char* p) {
  return M1Bar{get_f64(p + 4),  get_f64(p + 12), get_f64(p + 20),
               get_f64(p + 28), get_u32(p),      get_f32(p + 36)};
}

}  // namespace

std::vector<unsigned char> encode_tick_file(const std::vector<Tick>& ticks) {
  std::vector<unsigned char> out;
  out.reserve(4 + tick_record_size * ticks.size());
  put_u32(out, static_cast<uint32_t>(ticks.size()));
  for (const Tick& t : ticks) {
    put_u32(out, t.ms);
    put_f64(out, t.bid);
    put_f64(out, t.ask);
    put_f32(out, t.bid_volume);
    put_f32(out, t.ask_volume);
  }
  return out;
}

std::vector<unsigned char> encode_m1_day_file(const std::vector<M1Bar>& bars) {
  std::vector<unsigned char> out;
  out.reserve(4 + m1_record_size * bars.size());
  put_u32(out, static_cast<uint32_t>(bars.size()));
  for (const M1Bar& b : bars) {
    put_u32(out, b.ms);
    put_f64(out, b.open);
    put_f64(out, b.high);
    put_f64(out, b.low);
    put_f64(out, b.close);
    put_f32(out, b.volume);
  }
  return out;
}

Outcome<std::vector<Tick>> parse_tick_file(const std::vector<unsigned char>& bytes) {
  return parse_records<Tick, tick_record_size>(bytes, decode_tick);
}

Outcome<std::vector<M1Bar>> parse_m1_day_file(const std::vector<unsigned char>& bytes) {
  return parse_records<M1Bar, m1_record_size>(bytes, decode_bar);
}

Outcome<std::vector<Tick>> read_tick_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return Outcome<std::vector<Tick>>::fail(bytes.error);
  return parse_tick_file(*bytes.value);
}

Outcome<TickRecords> read_tick_records(const std::filesystem::path& path,
                                       std::vector<unsigned char>& buffer) {
  auto size = read_file_into(path, buffer);
  if (!size) return Outcome<TickRecords>::fail(size.error);
  const auto counted = counted_records<tick_record_size>(buffer.data(), *size.value);
  if (!counted) return Outcome<TickRecords>::fail(short_file_text);
  return Outcome<TickRecords>::of(TickRecords(buffer.data(), *size.value, *counted));
}

Outcome<std::vector<M1Bar>> read_m1_day_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return Outcome<std::vector<M1Bar>>::fail(bytes.error);
  return parse_m1_day_file(*bytes.value);
}

std::optional<std::string> write_tick_file(const std::filesystem::path& path,
                                           const std::vector<Tick>& ticks) {
  return replace_file(path, encode_tick_file(ticks));
}

std::optional<std::string> write_m1_day_file(const std::filesystem::path& path,
                                             const std::vector<M1Bar>& bars) {
  return replace_file(path, encode_m1_day_file(bars));
}

bool empty_file_settled(const std::filesystem::path& path, int64_t slot_end_unix) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;
  return info.st_mtime >= slot_end_unix + 86400;
}

std::vector<unsigned char> encode_doubted_file() {
  std::vector<unsigned char> out(doubted_file_size, 0);
  std::copy(doubted_mark.begin(), doubted_mark.end(), out.begin() + 4);
  return out;
}

bool doubted_file(const std::filesystem::path& path, const unsigned char* bytes, std::size_t size,
                  int64_t slot_end_unix) {
  if (size < 4 || get_u32(bytes) != 0) return false;
  if (size == 4) return !empty_file_settled(path, slot_end_unix);
  return size == doubted_file_size && std::equal(doubted_mark.begin(), doubted_mark.end(), bytes + 4);
}

bool doubted_file(const std::filesystem::path& path, int64_t slot_end_unix) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || (size != 4 && size != doubted_file_size)) return false;
  const auto bytes = read_whole_file(path);
  return bytes && doubted_file(path, bytes.value->data(), bytes.value->size(), slot_end_unix);
}

std::optional<std::string> write_doubted_empty_file(const std::filesystem::path& path) {
  return replace_file(path, encode_doubted_file());
}

}  // namespace lrv::duka
