#include "shell/pacing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

constexpr int64_t period = 16742;
constexpr int64_t start = 1'000'000'000;

// A clock that advances one microsecond per reading and, per sleep, to the asked point plus a
// fixed overshoot; `early` sleeps end that many microseconds before the point instead (a
// signal), once each.
struct fake_clock {
  int64_t now = start;
  int64_t overshoot = 0;
  int early = 0;
  int sleeps = 0;
  int64_t readings = 0;
  int64_t wait(int64_t deadline) {
    return pacing_wait(
        deadline, period,
        [this] {
          ++readings;
          return now++;
        },
        [this](int64_t point) {
          ++sleeps;
          if (early > 0) {
            --early;
            now = point - 500;
          } else {
            now = point + overshoot;
          }
        });
  }
};

TEST(Pacing, WaitSleepsToTheSchedulePointWithoutSpinning) {
  struct wait_case {
    int64_t overshoot;
    int early;   // sleeps cut short by a signal
    int sleeps;  // per frame
  };
  const std::array<wait_case, 4> cases = {{{0, 0, 1}, {1000, 0, 1}, {0, 1, 2}, {0, 3, 4}}};
  for (const wait_case& c : cases) {
    SCOPED_TRACE(c.early);
    fake_clock clock;
    clock.overshoot = c.overshoot;
    int64_t deadline = start;
    for (int frame = 1; frame <= 120; ++frame) {
      clock.now += 4000;  // the frame's own work
      if (frame == 1) clock.early = c.early;
      const int sleeps_before = clock.sleeps;
      const int64_t readings_before = clock.readings;
      deadline = clock.wait(deadline);
      EXPECT_GE(clock.now, start + frame * period) << "frame " << frame;
      EXPECT_LE(clock.now, start + frame * period + c.overshoot + 1) << "frame " << frame;
      const int want_sleeps = frame == 1 ? c.sleeps : 1;
      EXPECT_EQ(clock.sleeps - sleeps_before, want_sleeps) << "frame " << frame;
      // One reading before each sleep and one after the last: no spin.
      EXPECT_EQ(clock.readings - readings_before, want_sleeps + 1) << "frame " << frame;
      // Overshoot is not added up: the schedule stays on its points.
      clock.now = start + frame * period;
    }
    EXPECT_EQ(deadline, start + 120 * period);
  }
}

TEST(Pacing, LateFramesRunBackToBackUntilTheScheduleIsMet) {
  fake_clock clock;
  clock.now = start + 3 * period + period / 2;  // a start-up that took three and a half frames
  int64_t deadline = start;
  int frames_without_wait = 0, frames_behind = 0;
  for (int frame = 1; frame <= 10; ++frame) {
    if (pacing_behind(clock.now, deadline, period)) ++frames_behind;
    clock.now += 2000;
    const int sleeps = clock.sleeps;
    deadline = clock.wait(deadline);
    EXPECT_EQ(deadline, start + frame * period) << "frame " << frame;
    if (clock.sleeps == sleeps) ++frames_without_wait;
  }
  // Frames 1 to 3 end after their points; frame 4 ends before its point and waits for it.
  EXPECT_EQ(frames_without_wait, 3);
  // Frames 1 to 3 start more than a period behind their own points: they may go undrawn.
  EXPECT_EQ(frames_behind, 3);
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
    EXPECT_EQ(clock.now - before, 1) << "one reading, no sleep";
  }
  EXPECT_EQ(clock.sleeps, 0);
}

TEST(Pacing, OnlyAStallLongerThanItsLimitIsWrittenOff) {
  const int64_t limit = pacing_stall_frames * period;
  EXPECT_EQ(pacing_write_off_stall(start + limit, start, period), start);
  EXPECT_EQ(pacing_write_off_stall(start + limit + 1, start, period), start + limit + 1);
  EXPECT_EQ(pacing_write_off_stall(start - period, start, period), start);
}

}  // namespace
