#include "tester/import_csv.h"

#include <algorithm>
#include <vector>

#include "duka/buffered_output.h"
#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/dst_rule.h"
#include "duka/calendar/slots.h"
#include "duka/folder_listing.h"
#include "tester/import_files.h"

namespace lrv::tester {

namespace {

namespace fs = std::filesystem;

struct KeyedLine {
  std::int64_t key;
  std::string text;
};

// Lines in reading order until their place in the output is certain.
class SortedWriter {
 public:
  SortedWriter(duka::BufferedOutput& out, bool drop_equal_keys) : out_(out), drop_equal_(drop_equal_keys) {}

  void add(std::int64_t key, std::string text) { pending_.push_back({key, std::move(text)}); }

  // Writes every line with a key not above `bound`; later lines all have
  // keys of at least `bound`, so these lines are final.
  std::optional<std::string> flush_up_to(std::int64_t bound) {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const KeyedLine& a, const KeyedLine& b) { return a.key < b.key; });
    size_t n = 0;
    while (n < pending_.size() && pending_[n].key <= bound) {
      const KeyedLine& line = pending_[n++];
      if (drop_equal_ && written_ > 0 && line.key == last_key_) continue;
      if (auto err = out_.write(line.text)) return err;
      last_key_ = line.key;
      ++written_;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return std::nullopt;
  }

  std::uint64_t written() const { return written_; }

 private:
  duka::BufferedOutput& out_;
  bool drop_equal_;
  std::vector<KeyedLine> pending_;
  std::int64_t last_key_ = 0;
  std::uint64_t written_ = 0;
};

std::int64_t shifted_ms(std::int64_t utc_ms, const ImportRange& range) {
  std::int64_t shift = duka::gmt_offset_at(utc_ms / 1000, range.gmt_offset, range.dst);
  return utc_ms + shift * 1000;
}

std::optional<std::string> write_ticks(const ImportRange& range, SortedWriter& writer) {
  for (const duka::HourSlot& slot : duka::hour_range(range.from_unix, range.to_unix)) {
    std::int64_t start_ms = duka::slot_start_unix(slot) * 1000;
    // The shift is never below the plain offset, so nothing from here on sorts before this.
    if (auto err = writer.flush_up_to(start_ms + std::int64_t{range.gmt_offset} * 3'600'000)) return err;
    fs::path path =
        duka::tick_file_path(range.dest_dir, range.duka_symbol, slot.year, slot.month, slot.day, slot.hour);
    if (!duka::is_real_file(path)) continue;
    auto ticks = duka::read_tick_file(path);
    if (!ticks) continue;
    for (const duka::Tick& tick : *ticks.value) {
      std::int64_t local = shifted_ms(start_ms + tick.ms, range);
      writer.add(local, import_tick_line(local, tick, range.digits));
    }
  }
  return writer.flush_up_to(INT64_MAX);
}

std::optional<std::string> write_bars(const ImportRange& range, SortedWriter& writer) {
  for (const duka::DaySlot& slot : duka::day_range(range.from_unix, range.to_unix)) {
    std::int64_t start = duka::slot_start_unix(slot);
    if (auto err = writer.flush_up_to(start + std::int64_t{range.gmt_offset} * 3600)) return err;
    fs::path path =
        duka::m1_day_file_path(range.dest_dir, range.duka_symbol, slot.year, slot.month, slot.day);
    if (!duka::is_real_file(path)) continue;
    auto bars = duka::read_m1_day_file(path);
    if (!bars) continue;
    for (const duka::M1Bar& bar : *bars.value) {
      std::int64_t local = shifted_ms(start * 1000 + bar.ms, range) / 1000;
      writer.add(local, import_bar_line(local, bar, range.digits));
    }
  }
  return writer.flush_up_to(INT64_MAX);
}

}  // namespace

Result<std::uint64_t> write_import_csv(const ImportRange& range, const fs::path& out) {
  duka::BufferedOutput file;
  if (auto err = file.create(out)) return Error{*err};
  SortedWriter writer(file, range.bars);
  auto err = range.bars ? write_bars(range, writer) : write_ticks(range, writer);
  if (!err) err = file.finish();
  if (err) return Error{*err};
  return writer.written();
}

}  // namespace lrv::tester
