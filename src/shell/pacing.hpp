#pragma once
// The frame schedule: schedule points one period apart from the start-up clock reading. The wait
// after a frame ends at the next point; a frame that finishes after its point does not wait, so
// late frames run back to back until the schedule is met again and none is skipped. The wait
// sleeps until shortly before the point, because a sleep may end late, and spins the rest.
#include <cstdint>

// How long before the schedule point the sleep ends and the spin takes over.
constexpr int64_t pacing_spin_us = 1500;

// Whether the frame that began its period at `deadline` must still wait: the time since then,
// taken as unsigned, is below one period. A reading before `deadline` (the clock stepped back)
// also ends the wait.
constexpr bool pacing_must_wait(int64_t now, int64_t deadline, int64_t period) {
  return static_cast<uint64_t>(now - deadline) < static_cast<uint64_t>(period);
}

// Microseconds the wait may sleep before it spins; 0 when it must not wait or the schedule point
// is closer than the spin margin.
constexpr int64_t pacing_sleep_us(int64_t now, int64_t deadline, int64_t period) {
  if (!pacing_must_wait(now, deadline, period)) return 0;
  const int64_t left = deadline + period - now;
  return left > pacing_spin_us ? left - pacing_spin_us : 0;
}

// The wait after one frame: `now()` reads the clock in microseconds and `sleep(us)` sleeps about
// that long (it may end early or late). Returns the next deadline, one period on.
template <class Clock, class Sleep>
int64_t pacing_wait(int64_t deadline, int64_t period, Clock now, Sleep sleep) {
  const int64_t sleep_us = pacing_sleep_us(now(), deadline, period);
  if (sleep_us > 0) sleep(sleep_us);
  while (pacing_must_wait(now(), deadline, period)) {
  }
  return deadline + period;
}
