// Preloaded into marvelo by bench/pacing.sh: notes the time of every SDL_Flip and how far each
// sleep of the main thread overran its end, and prints the figures when the program exits.
#include <dlfcn.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int64_t period_us = 16742;
constexpr size_t warm_up_frames = 60;  // the start-up catch-up runs back to back

std::vector<int64_t> flips;
int64_t sleeps = 0, largest_overrun_us = 0, late_wakes = 0;

int64_t now_us() {
  timespec v{};
  clock_gettime(CLOCK_MONOTONIC, &v);
  return static_cast<int64_t>(v.tv_sec) * 1000000 + v.tv_nsec / 1000;
}

void note_sleep(int64_t overrun) {
  ++sleeps;
  largest_overrun_us = std::max(largest_overrun_us, overrun);
  if (overrun > 1500) ++late_wakes;
}

struct report {
  report() { flips.reserve(1 << 16); }
  ~report() {
    if (flips.size() < warm_up_frames + 2) return;
    const size_t first = warm_up_frames;
    const int64_t frames = static_cast<int64_t>(flips.size() - first - 1);
    const double seconds = static_cast<double>(flips.back() - flips[first]) / 1e6;
    // Each flip's offset from a schedule through the first measured flip; the spread of the
    // offsets is the largest lateness of a frame against the earliest one.
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    for (size_t i = first; i < flips.size(); ++i) {
      const int64_t offset = flips[i] - flips[first] - static_cast<int64_t>(i - first) * period_us;
      lowest = std::min(lowest, offset);
      highest = std::max(highest, offset);
    }
    std::fprintf(stderr,
                 "pacing: frames=%lld seconds=%.3f fps=%.3f largest_lateness_us=%lld "
                 "sleeps=%lld largest_sleep_overrun_us=%lld wakes_past_1500us=%lld\n",
                 static_cast<long long>(frames), seconds, static_cast<double>(frames) / seconds,
                 static_cast<long long>(highest - lowest), static_cast<long long>(sleeps),
                 static_cast<long long>(largest_overrun_us), static_cast<long long>(late_wakes));
  }
} at_exit;

}  // namespace

extern "C" int SDL_Flip(void* surface) {
  static auto real = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "SDL_Flip"));
  flips.push_back(now_us());
  return real(surface);
}

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
  static auto real =
      reinterpret_cast<int (*)(const timespec*, timespec*)>(dlsym(RTLD_NEXT, "nanosleep"));
  const int64_t start = now_us();
  const int result = real(request, remaining);
  if (gettid() != getpid()) return result;  // SDL's own threads
  note_sleep(now_us() - start -
             (static_cast<int64_t>(request->tv_sec) * 1000000 + request->tv_nsec / 1000));
  return result;
}

// The program's sleeps to an absolute point of the monotonic clock.
extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request,
                               timespec* remaining) {
  static auto real = reinterpret_cast<int (*)(clockid_t, int, const timespec*, timespec*)>(
      dlsym(RTLD_NEXT, "clock_nanosleep"));
  const int result = real(clock, flags, request, remaining);
  if (gettid() != getpid()) return result;
  const int64_t point =
      static_cast<int64_t>(request->tv_sec) * 1000000 + request->tv_nsec / 1000;
  if (clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME)) note_sleep(now_us() - point);
  return result;
}
