#include "duka/calendar/slots.h"

#include "duka/calendar/calendar.h"

namespace lrv::duka {

namespace {

constexpr int64_t hour_seconds = 3600;
constexpr int64_t day_seconds = 86400;

// Slots of `step` seconds from the one holding `from` up to `to`; 0 when none.
uint64_t step_count(int64_t from, int64_t to, int64_t step) {
  const int64_t first = floor_div(from, step);
  const int64_t last = floor_div(to, step);
  if (last < first) return 0;
  return static_cast<uint64_t>(last - first) + 1;
}

template <class Slot>
std::vector<Slot> slots_between(int64_t from, int64_t to, int64_t step, Slot (*at)(int64_t)) {
  std::vector<Slot> slots;
  const uint64_t count = step_count(from, to, step);
  if (count == 0) return slots;
  slots.reserve(count);
  int64_t start = floor_div(from, step) * step;
  for (uint64_t i = 0; i < count; ++i, start += step) slots.push_back(at(start));
  return slots;
}

}  // namespace

HourSlot hour_slot_at(int64_t unix_seconds) {
  const int64_t days = floor_div(unix_seconds, day_seconds);
  const CivilDate date = civil_from_days(days);
  const int64_t hour = (unix_seconds - days * day_seconds) / hour_seconds;
  return HourSlot{static_cast<int32_t>(date.year), date.month - 1, date.day, static_cast<int32_t>(hour)};
}

DaySlot day_slot_at(int64_t unix_seconds) {
  const CivilDate date = civil_from_days(floor_div(unix_seconds, day_seconds));
  return DaySlot{static_cast<int32_t>(date.year), date.month - 1, date.day};
}

std::vector<HourSlot> hour_range(int64_t from_unix, int64_t to_unix) {
  return slots_between<HourSlot>(from_unix, to_unix, hour_seconds, hour_slot_at);
}

std::vector<DaySlot> day_range(int64_t from_unix, int64_t to_unix) {
  return slots_between<DaySlot>(from_unix, to_unix, day_seconds, day_slot_at);
}

uint64_t hour_count(int64_t from_unix, int64_t to_unix) {
  return step_count(from_unix, to_unix, hour_seconds);
}

uint64_t day_count(int64_t from_unix, int64_t to_unix) { return step_count(from_unix, to_unix, day_seconds); }

int64_t slot_start_unix(const HourSlot& slot) {
  return days_from_civil(slot.year, int64_t{slot.month} + 1, slot.day) * day_seconds +
         int64_t{slot.hour} * hour_seconds;
}

int64_t slot_start_unix(const DaySlot& slot) {
  return days_from_civil(slot.year, int64_t{slot.month} + 1, slot.day) * day_seconds;
}

}  // namespace lrv::duka
