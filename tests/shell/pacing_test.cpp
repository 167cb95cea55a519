#include "shell/pacing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

constexpr int64_t period = 16742;
constexpr int64_t start = 1'000'000'000;

// A clock that advances one microsecond per reading, as a spin does, and by the asked time plus
// a fixed overshoot per sleep.
struct fake_clock {
  int64_t now = start;
  int64_t overshoot = 0;
  int sleeps = 0;
  int64_t readings = 0;
  int64_t wait(int64_t deadline) {
    return pacing_wait(
        deadline, period,
        [this] {
          ++readings;
          return now++;
        },
        [this](int64_t us) {
          ++sleeps;
          now += us + overshoot;
        });
  }
};

TEST(Pacing, SleepEndsTheSpinMarginBeforeTheSchedulePoint) {
  struct sleep_case {
    int64_t since_deadline;  // now - deadline
    int64_t sleep;
  };
  const std::array<sleep_case, 7> cases = {{
      {0, period - pacing_spin_us},
      {5000, period - 5000 - pacing_spin_us},
      {period - pacing_spin_us - 1, 1},
      {period - pacing_spin_us, 0},
      {period - 1, 0},
      {period, 0},  // late: no wait at all
      {-1, 0},      // clock stepped back: no wait at all
  }};
  for (const sleep_case& c : cases) {
    EXPECT_EQ(pacing_sleep_us(start + c.since_deadline, start, period), c.sleep) << c.since_deadline;
    EXPECT_EQ(pacing_must_wait(start + c.since_deadline, start, period),
              c.since_deadline >= 0 && c.since_deadline < period)
        << c.since_deadline;
  }
}

TEST(Pacing, WaitsEndAtTheSchedulePointsEvenWhenTheSleepOvershoots) {
  for (const int64_t overshoot : {int64_t{0}, int64_t{1000}, pacing_spin_us - 2}) {
    fake_clock clock;
    clock.overshoot = overshoot;
    int64_t deadline = start;
    for (int frame = 1; frame <= 120; ++frame) {
      clock.now += 4000;  // the frame's own work
      deadline = clock.wait(deadline);
      // The spin ends on the first reading at or after the point.
      EXPECT_GE(clock.now, start + frame * period) << "frame " << frame;
      EXPECT_LE(clock.now, start + frame * period + 1) << "frame " << frame;
    }
    EXPECT_EQ(deadline, start + 120 * period);
    EXPECT_EQ(clock.sleeps, 120);
    // Only what the sleep left of the margin is spun, one reading per microsecond.
    EXPECT_LE(clock.readings, 120 * (pacing_spin_us - overshoot + 2));
  }
}

TEST(Pacing, LateFramesRunBackToBackUntilTheScheduleIsMetWithoutSkipping) {
  fake_clock clock;
  clock.now = start + 3 * period + period / 2;  // a start-up that took three and a half frames
  int64_t deadline = start;
  int frames_without_wait = 0;
  for (int frame = 1; frame <= 10; ++frame) {
    const int64_t before = clock.now;
    clock.now += 2000;
    deadline = clock.wait(deadline);
    EXPECT_EQ(deadline, start + frame * period) << "frame " << frame;
    if (clock.now - before <= 2000 + 2) {  // the work and two clock readings
      ++frames_without_wait;
    } else {
      EXPECT_LE(clock.now, start + frame * period + 1) << "frame " << frame;
    }
  }
  // Frames 1 to 3 end after their points; frame 4 ends before its point and waits for it.
  EXPECT_EQ(frames_without_wait, 3);
  EXPECT_EQ(clock.now, start + 10 * period + 1);
}

TEST(Pacing, ClockSteppedBackEndsEachWaitAtOnce) {
  fake_clock clock;
  clock.now = start - 10 * period;
  int64_t deadline = start;
  for (int frame = 1; frame <= 5; ++frame) {
    const int64_t before = clock.now;
    deadline = clock.wait(deadline);
    EXPECT_EQ(deadline, start + frame * period);
    EXPECT_EQ(clock.now - before, 2) << "two readings, no sleep";
  }
  EXPECT_EQ(clock.sleeps, 0);
}

}  // namespace
