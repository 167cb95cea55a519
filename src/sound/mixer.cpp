// Band-limited synthesis: every step of the mixed level is added to the output buffer as a
// windowed-sinc step, so a square wave's harmonics above half the output rate do not fold back
// into the band. The buffer holds the steps' differences (band-limited impulses), whose running
// sum is the signal; a first-order high-pass, the capacitor of the hardware's output, then
// centres it on 0.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sound/synth.hpp"

namespace {

constexpr int phase_bits = 8;
constexpr int phases = 1 << phase_bits;  // step positions within a sample
constexpr int taps = sound_step_taps;
constexpr int buffer_samples = 2048 + taps;
// 44100 / 4194304 in 1/2^32 samples, exact: 4194304 is 2^22.
constexpr uint64_t untrimmed_time_per_cycle = uint64_t{sound_sample_rate} << 10;
constexpr int32_t largest_trim = 20000;  // parts per million

// The kernels are computed at compile time, with these few functions of the math library.
constexpr double pi = 3.14159265358979323846;

constexpr double const_sin(double x) {
  // Into [-pi, pi], then the Taylor series, to far below the kernels' 1/16384 resolution.
  const double turns = x / (2 * pi);
  x -= 2 * pi * static_cast<double>(static_cast<long long>(turns + (turns >= 0 ? 0.5 : -0.5)));
  double term = x, sum = x;
  for (int k = 1; k < 14; ++k) {
    term *= -x * x / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

constexpr double const_sqrt(double x) {
  if (x <= 0) return 0;
  double r = x > 1 ? x : 1;
  for (int i = 0; i < 60; ++i) r = 0.5 * (r + x / r);
  return r;
}

// The modified Bessel function of order 0, by its series to double precision.
constexpr double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; term > sum * 1e-12; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

constexpr int round_to_int(double v) {
  return v >= 0 ? static_cast<int>(v + 0.5) : -static_cast<int>(-v + 0.5);
}

template <std::size_t n>
using kernel_rows = std::array<std::array<int16_t, n>, phases>;

// Sinc cut off at cutoff of the output rate, in a Kaiser window, for each phase; each row's
// rounding goes to its largest tap so that every step ends at exactly its size.
template <std::size_t n>
constexpr kernel_rows<n> build_rows(double cutoff, double beta) {
  kernel_rows<n> rows{};
  const double i0_beta = bessel_i0(beta);
  const double half = n / 2.0;
  for (int p = 0; p < phases; ++p) {
    std::array<double, n> row{};
    double total = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double y = static_cast<double>(k) - (half - 1) - static_cast<double>(p) / phases;
      const double x = 2 * cutoff * y;
      const double sinc = y == 0 ? 1.0 : const_sin(pi * x) / (pi * x);
      const double r = y / half;
      const double window = r * r < 1 ? bessel_i0(beta * const_sqrt(1 - r * r)) / i0_beta : 0;
      row[k] = sinc * window;
      total += row[k];
    }
    int sum = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < n; ++k) {
      rows[p][k] = static_cast<int16_t>(round_to_int(row[k] / total * synth_unit));
      sum += rows[p][k];
      if (rows[p][k] > rows[p][largest]) largest = k;
    }
    rows[p][largest] = static_cast<int16_t>(rows[p][largest] + synth_unit - sum);
  }
  return rows;
}

// Each row a step's impulse at one phase, summing to synth_unit.
constexpr kernel_rows<taps> kernel = build_rows<taps>(0.45, 7.5);
// The same, short, for steps that come faster than the samples (fast noise), where a
// quarter of the cost matters more than a sharper cut-off; its middle lines up with the long
// kernel's.
constexpr int short_taps = 8;
constexpr int short_offset = taps / 2 - short_taps / 2;
constexpr kernel_rows<short_taps> short_kernel = build_rows<short_taps>(0.40, 4.0);

// Steps from writes many to a sample (a register written every machine cycle) may pass 32 bits
// in one tap before their sum comes back, so the buffer wraps as unsigned arithmetic does; the
// running sum, the level itself, is always in range.
std::array<uint32_t, buffer_samples> buffer_left, buffer_right;
int touched_begin = INT_MAX;  // samples [touched_begin, touched_end) may hold steps
int touched_end = 0;
int32_t sum_left = 0, sum_right = 0;
int32_t charge_left = 0, charge_right = 0;

// The capacitor follows the signal by this part of their difference each output sample
// (1/2^20): it keeps 0.999958 of the difference per clock cycle on the DMG, so
// 0.999958^(4194304 / 44100) of it per sample, 1 - 0.996014.
constexpr int charge_bits = 20;
constexpr int64_t charge_rate = [] {
  double kept = 1, per_cycle = 0.999958;
  // 0.999958 to the power 4194304 / 44100 = 95.108...: the whole part by squaring, the
  // fraction through the first terms of the binomial series.
  const double exponent = 4194304.0 / sound_sample_rate;
  for (long long e = static_cast<long long>(exponent); e > 0; e >>= 1) {
    if (e & 1) kept *= per_cycle;
    per_cycle *= per_cycle;
  }
  const double fraction = exponent - static_cast<double>(static_cast<long long>(exponent));
  const double eps = -0.000042;  // 0.999958 - 1
  kept *= 1 + fraction * eps + fraction * (fraction - 1) / 2 * eps * eps;
  return static_cast<int64_t>((1 - kept) * (1 << charge_bits) + 0.5);
}();
bool sides_differ = false;  // a step or the sums differ between left and right

// The capacitor's change for an output of out, rounded: below half a step of it the charge
// stands still, and so does an output that small (it rounds to a sample of 0).
int32_t charging(int32_t out) {
  return static_cast<int32_t>((out * charge_rate + (1 << (charge_bits - 1))) >> charge_bits);
}
// Whether the charge stands still at this output: then, with no step to come, the output does
// too and is silence.
bool settled(int32_t out) {
  return charging(out) == 0 && out > -synth_unit / 2 && out < synth_unit / 2;
}

int32_t add(int32_t sum, uint32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(sum) + step);
}

int16_t to_sample(int32_t out) {
  const int32_t value = (out + synth_unit / 2) >> 14;
  static_assert(synth_unit == 1 << 14);
  return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

}  // namespace

uint64_t synth_time_per_cycle = untrimmed_time_per_cycle;

void synth_init() {
  buffer_left.fill(0);
  buffer_right.fill(0);
  touched_begin = INT_MAX;
  touched_end = 0;
  sum_left = sum_right = charge_left = charge_right = 0;
  sides_differ = false;
}

void synth_add_step(uint64_t time, int32_t left, int32_t right) {
  const int64_t first = static_cast<int64_t>(time >> 32);
  if (first > buffer_samples - taps) return;  // past any frame: cannot happen
  const int at = static_cast<int>(first);
  const auto& h = kernel[(time >> (32 - phase_bits)) & (phases - 1)];
  uint32_t* l = &buffer_left[at];
  uint32_t* r = &buffer_right[at];
  for (int k = 0; k < taps; ++k) {
    l[k] += static_cast<uint32_t>(left * h[k]);
    r[k] += static_cast<uint32_t>(right * h[k]);
  }
  touched_begin = std::min(touched_begin, at);
  touched_end = std::max(touched_end, at + taps);
  sides_differ |= left != right;
}

void synth_add_short_step(uint64_t time, int32_t left, int32_t right) {
  const int64_t first = static_cast<int64_t>(time >> 32) + short_offset;
  if (first > buffer_samples - short_taps) return;
  const int at = static_cast<int>(first);
  const auto& h = short_kernel[(time >> (32 - phase_bits)) & (phases - 1)];
  uint32_t* l = &buffer_left[at];
  uint32_t* r = &buffer_right[at];
  for (int k = 0; k < short_taps; ++k) {
    l[k] += static_cast<uint32_t>(left * h[k]);
    r[k] += static_cast<uint32_t>(right * h[k]);
  }
  touched_begin = std::min(touched_begin, at);
  touched_end = std::max(touched_end, at + short_taps);
  sides_differ |= left != right;
}

int synth_finish(uint64_t time, int16_t* out, int capacity) {
  const int count = static_cast<int>(std::min<uint64_t>(time >> 32, buffer_samples - taps));
  const int stored = out ? std::min(count, capacity) : 0;
  const bool quiet = touched_begin >= count && settled(sum_left - charge_left) &&
                     settled(sum_right - charge_right);
  if (quiet) {
    // Nothing changes the level and the capacitor holds it: silence, no state changes.
    if (out) std::memset(out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(stored));
  } else if (!sides_differ) {
    // Both sides alike (the usual routing): one side computed, copied to the other.
    for (int i = 0; i < count; ++i) {
      sum_left = add(sum_left, buffer_left[i]);
      const int32_t level = sum_left - charge_left;
      charge_left += charging(level);
      if (i < stored) out[2 * i] = out[2 * i + 1] = to_sample(level);
    }
    sum_right = sum_left;
    charge_right = charge_left;
  } else {
    for (int i = 0; i < count; ++i) {
      sum_left = add(sum_left, buffer_left[i]);
      sum_right = add(sum_right, buffer_right[i]);
      const int32_t out_left = sum_left - charge_left;
      const int32_t out_right = sum_right - charge_right;
      charge_left += charging(out_left);
      charge_right += charging(out_right);
      if (i < stored) {
        out[2 * i] = to_sample(out_left);
        out[2 * i + 1] = to_sample(out_right);
      }
    }
  }
  // The steps still to come move to the front.
  const int remaining = std::max(touched_end - count, 0);
  if (count > 0 && touched_end > 0) {
    std::memmove(buffer_left.data(), &buffer_left[count], sizeof(uint32_t) * remaining);
    std::memmove(buffer_right.data(), &buffer_right[count], sizeof(uint32_t) * remaining);
    std::fill(&buffer_left[remaining], &buffer_left[touched_end], 0);
    std::fill(&buffer_right[remaining], &buffer_right[touched_end], 0);
  }
  touched_end = remaining;
  touched_begin = remaining ? 0 : INT_MAX;
  sides_differ = sum_left != sum_right || charge_left != charge_right ||
                 std::memcmp(buffer_left.data(), buffer_right.data(), sizeof(uint32_t) * remaining);
  return stored;
}

void synth_drop(uint64_t time) { synth_finish(time, nullptr, 0); }

void synth_set_trim(int32_t ppm) {
  const int64_t trim = std::clamp(ppm, -largest_trim, largest_trim);
  const int64_t base = static_cast<int64_t>(untrimmed_time_per_cycle);
  synth_time_per_cycle =
      static_cast<uint64_t>(base + (base * trim + (trim >= 0 ? 500000 : -500000)) / 1000000);
}

void synth_get_state(sound_state* state) {
  std::copy_n(buffer_left.begin(), taps, state->pending_left.begin());
  std::copy_n(buffer_right.begin(), taps, state->pending_right.begin());
  state->sum_left = sum_left;
  state->sum_right = sum_right;
  state->charge_left = charge_left;
  state->charge_right = charge_right;
}

bool synth_check_state(sound_state* state) {
  // Four channels reach 15360 x synth_unit (2^28); these bounds lie beyond any level or step
  // they make, and keep every sum inside 32 bits.
  constexpr int32_t level_limit = 1 << 29;
  for (int32_t* v :
       {&state->sum_left, &state->sum_right, &state->charge_left, &state->charge_right})
    *v = std::clamp(*v, -level_limit, level_limit);
  for (auto* pending : {&state->pending_left, &state->pending_right}) {
    int64_t total = 0;
    for (const int32_t v : *pending) total += std::abs(int64_t{v});
    if (total > level_limit) pending->fill(0);  // no steps make that much: damaged
  }
  return true;
}

void synth_set_state(const sound_state& state) {
  buffer_left.fill(0);
  buffer_right.fill(0);
  std::copy(state.pending_left.begin(), state.pending_left.end(), buffer_left.begin());
  std::copy(state.pending_right.begin(), state.pending_right.end(), buffer_right.begin());
  touched_begin = 0;
  touched_end = taps;
  sum_left = state.sum_left;
  sum_right = state.sum_right;
  charge_left = state.charge_left;
  charge_right = state.charge_right;
  sides_differ = true;
}
