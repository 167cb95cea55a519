#pragma once
// The frame schedule: schedule points one period apart from the start-up clock reading. The wait
// after a frame sleeps until the next point on an absolute clock (no spin); a frame that
// finishes after its point does not wait, so late frames run back to back until the schedule is
// met again. A frame more than a period late is run without being shown (frame skip, at most
// pacing_max_skipped in a row), and a stall of more than pacing_stall_frames periods is written
// off instead of being caught up at full speed.
#include <cstdint>

constexpr int pacing_max_skipped = 3;
constexpr int64_t pacing_stall_frames = 8;

// Whether the frame that began its period at `deadline` must still wait: the time since then,
// taken as unsigned, is below one period. A reading before `deadline` (the clock stepped back)
// also ends the wait.
constexpr bool pacing_must_wait(int64_t now, int64_t deadline, int64_t period) {
  return static_cast<uint64_t>(now - deadline) < static_cast<uint64_t>(period);
}

// The wait after one frame: `now()` reads the clock in microseconds and `sleep_until(t)` sleeps
// until the clock reads t (it may end early, on a signal, or late). Returns the next deadline,
// one period on.
template <class Clock, class SleepUntil>
int64_t pacing_wait(int64_t deadline, int64_t period, Clock now, SleepUntil sleep_until) {
  const int64_t point = deadline + period;
  while (pacing_must_wait(now(), deadline, period)) sleep_until(point);
  return point;
}

// After the wait: whether the frame about to run is more than one period behind its point, so
// it may be left undrawn.
constexpr bool pacing_behind(int64_t now, int64_t deadline, int64_t period) {
  return now - deadline > period;
}

// The deadline to go on from: a schedule more than pacing_stall_frames behind starts again now.
constexpr int64_t pacing_write_off_stall(int64_t now, int64_t deadline, int64_t period) {
  return now - deadline > pacing_stall_frames * period ? now : deadline;
}
