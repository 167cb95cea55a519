// Preloaded into marvelo by bench/pacing.sh: notes when each frame's sleep (to an absolute point
// of the monotonic clock) ends and how far past its point, counts SDL_Flip calls, and prints the
// figures when the program exits. A still picture is not flipped again, so the frame rate comes
// from the sleeps: one per frame.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr size_t warm_up_frames = 60;  // the start-up catch-up runs back to back

struct wake {
  int64_t point, at;  // microseconds
};
std::vector<wake> wakes;
int64_t flips = 0;

int64_t now_us() {
  timespec v{};
  clock_gettime(CLOCK_MONOTONIC, &v);
  return static_cast<int64_t>(v.tv_sec) * 1000000 + v.tv_nsec / 1000;
}

struct report {
  report() { wakes.reserve(1 << 16); }
  ~report() {
    if (wakes.size() < warm_up_frames + 2) return;
    const size_t first = warm_up_frames;
    const int64_t frames = static_cast<int64_t>(wakes.size() - first - 1);
    const double seconds = static_cast<double>(wakes.back().at - wakes[first].at) / 1e6;
    int64_t largest_late = 0, late_wakes = 0;
    for (size_t i = first; i < wakes.size(); ++i) {
      const int64_t late = wakes[i].at - wakes[i].point;
      largest_late = std::max(largest_late, late);
      if (late > 1500) ++late_wakes;
    }
    std::fprintf(stderr,
                 "pacing: frames=%lld seconds=%.3f fps=%.3f largest_wake_lateness_us=%lld "
                 "wakes_past_1500us=%lld flips=%lld\n",
                 static_cast<long long>(frames), seconds, static_cast<double>(frames) / seconds,
                 static_cast<long long>(largest_late), static_cast<long long>(late_wakes),
                 static_cast<long long>(flips));
  }
} at_exit;

}  // namespace

extern "C" int SDL_Flip(void* surface) {
  static auto real = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "SDL_Flip"));
  ++flips;
  return real(surface);
}

// The program's sleeps to an absolute point of the monotonic clock; one that a signal cut short
// and that sleeps again to the same point counts once.
extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request,
                               timespec* remaining) {
  static auto real = reinterpret_cast<int (*)(clockid_t, int, const timespec*, timespec*)>(
      dlsym(RTLD_NEXT, "clock_nanosleep"));
  const int result = real(clock, flags, request, remaining);
  if (gettid() != getpid() || clock != CLOCK_MONOTONIC || !(flags & TIMER_ABSTIME)) return result;
  const wake w{static_cast<int64_t>(request->tv_sec) * 1000000 + request->tv_nsec / 1000, now_us()};
  if (!wakes.empty() && wakes.back().point == w.point) {
    wakes.back() = w;
  } else {
    wakes.push_back(w);
  }
  return result;
}
