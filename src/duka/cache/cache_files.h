#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "duka/cache/record_bytes.h"
#include "duka/outcome.h"

namespace lrv::duka {

// One tick of an hour tick file; prices already in price units.
struct Tick {
  double bid;
  double ask;
  uint32_t ms;  // since the start of the hour
  float bid_volume;
  float ask_volume;
  bool operator==(const Tick&) const = default;
};

// One one-minute bar of a day M1 file.
struct M1Bar {
  double open;
  double high;
  double low;
  double close;
  uint32_t ms;  // since 00:00 UTC of the day
  float volume;
  bool operator==(const M1Bar&) const = default;
};

// Record sizes after the 4-byte count.
inline constexpr std::size_t tick_record_size = 28;
inline constexpr std::size_t m1_record_size = 40;

// The text of a file shorter than its count says.
inline constexpr const char* short_file_text = "failed to fill whole buffer";

// Readers: the records, or the operating system's error text, or
// "failed to fill whole buffer" for a short file. Bytes after the counted
// records are ignored.
Outcome<std::vector<Tick>> read_tick_file(const std::filesystem::path& path);
Outcome<std::vector<M1Bar>> read_m1_day_file(const std::filesystem::path& path);

// The same over bytes already in memory.
Outcome<std::vector<Tick>> parse_tick_file(const std::vector<unsigned char>& bytes);
Outcome<std::vector<M1Bar>> parse_m1_day_file(const std::vector<unsigned char>& bytes);

// The records of an hour tick file read into a buffer the caller keeps from file to file.
class TickRecords {
 public:
  TickRecords(const unsigned char* image, std::size_t image_size, std::size_t count)
      : image_(image), image_size_(image_size), first_(image + 4), count_(count) {}
  std::size_t size() const { return count_; }
  uint32_t ms(std::size_t i) const { return get_u32(first_ + i * tick_record_size); }
  double bid(std::size_t i) const { return get_f64(first_ + i * tick_record_size + 4); }
  // The file's bytes as read: the count, the records and whatever follows them.
  const unsigned char* image() const { return image_; }
  std::size_t image_size() const { return image_size_; }

 private:
  const unsigned char* image_;
  std::size_t image_size_;
  const unsigned char* first_;
  std::size_t count_;
};

// As read_tick_file, without making a list: a long walk over hour files reads each into the same
// buffer and takes only the fields it needs.
Outcome<TickRecords> read_tick_records(const std::filesystem::path& path, std::vector<unsigned char>& buffer);

// Writers: create the missing folders and replace the file whole through a
// temporary file and a rename; answer the operating system's error text.
std::optional<std::string> write_tick_file(const std::filesystem::path& path, const std::vector<Tick>& ticks);
std::optional<std::string> write_m1_day_file(const std::filesystem::path& path,
                                             const std::vector<M1Bar>& bars);

// An empty file (count 0) stands for a slot the feed had no data for. It is settled when it was
// modified a day or more after its slot ended; one modified sooner may still have data to come, and
// a download asks the feed for it again.
bool empty_file_settled(const std::filesystem::path& path, int64_t slot_end_unix);

// The bytes after the count 0 that mark the empty file of a slot the download doubts (the feed
// answered it empty inside the instrument's trading week): the readers take it as a slot without
// records, and the next download of a range holding it asks once more. The mark is in the bytes, so
// it stays through a copy of the cache folder.
inline constexpr std::array<unsigned char, 8> doubted_mark{'L', 'R', 'V', 'D', 'O', 'U', 'B', 'T'};
inline constexpr std::size_t doubted_file_size = 4 + doubted_mark.size();

// The image of a doubted slot's file: count 0 and the mark.
std::vector<unsigned char> encode_doubted_file();

// Whether a cache file is a doubted slot's, told its bytes (`size` of them at `bytes`): the mark, or
// an empty file of the older form, whose doubt lives in its modification time (not settled).
bool doubted_file(const std::filesystem::path& path, const unsigned char* bytes, std::size_t size,
                  int64_t slot_end_unix);

// The same, reading the file when its size is one a doubted file has; false for a missing one.
bool doubted_file(const std::filesystem::path& path, int64_t slot_end_unix);

// Writes the file of a doubted slot through a new file renamed into place; answers the operating
// system's error text.
std::optional<std::string> write_doubted_empty_file(const std::filesystem::path& path);

// The file images the writers store.
std::vector<unsigned char> encode_tick_file(const std::vector<Tick>& ticks);
std::vector<unsigned char> encode_m1_day_file(const std::vector<M1Bar>& bars);

}  // namespace lrv::duka
