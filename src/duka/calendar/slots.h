#pragma once

#include <cstdint>
#include <vector>

namespace lrv::duka {

// One hour of the cache; month counts from 0 (January), day from 1.
struct HourSlot {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  bool operator==(const HourSlot&) const = default;
};

// One day of the cache; month counts from 0.
struct DaySlot {
  int32_t year;
  int32_t month;
  int32_t day;
  bool operator==(const DaySlot&) const = default;
};

// Every whole hour from the one holding from_unix while its start is not
// later than to_unix (inclusive); empty when from_unix > to_unix.
std::vector<HourSlot> hour_range(int64_t from_unix, int64_t to_unix);

// The same by whole UTC days.
std::vector<DaySlot> day_range(int64_t from_unix, int64_t to_unix);

// The number of slots hour_range and day_range would give, by arithmetic.
uint64_t hour_count(int64_t from_unix, int64_t to_unix);
uint64_t day_count(int64_t from_unix, int64_t to_unix);

HourSlot hour_slot_at(int64_t unix_seconds);
DaySlot day_slot_at(int64_t unix_seconds);

// Unix seconds of the start of a slot.
int64_t slot_start_unix(const HourSlot& slot);
int64_t slot_start_unix(const DaySlot& slot);

}  // namespace lrv::duka
