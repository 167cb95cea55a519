#pragma once
// The queue between the emulation, which adds each frame's stereo samples, and the sound
// device's callback, which only takes them out: one writer thread, one reader thread, no lock.
// The reader never jumps: a stop (a pause, fast forward, the shutdown) lowers the gain to 0 over
// a short ramp; a queue that runs dry lets the last sample fall to silence over the same ramp;
// when samples come again it waits until the queue holds its target and raises the gain.
#include <array>
#include <atomic>
#include <cstdint>

constexpr int audio_queue_storage = 16384;  // stereo frames; a power of two
constexpr int audio_ramp_frames = 256;      // about 6 ms at 44100 Hz
constexpr int32_t audio_trim_limit_ppm = 5000;

class audio_queue {
 public:
  // The fill the reader waits for and the rate control aims at; the queue holds twice that.
  void set_target(int frames) {
    target_ = frames < 1 ? 1 : frames > audio_queue_storage / 2 ? audio_queue_storage / 2 : frames;
  }
  int target() const { return target_; }
  int capacity() const { return 2 * target_; }
  int fill() const {
    return static_cast<int>(write_.load(std::memory_order_acquire) -
                            read_.load(std::memory_order_acquire));
  }

  // Writer: adds up to `frames` stereo frames (interleaved left, right); returns how many fit.
  int push(const int16_t* samples, int frames) {
    const uint32_t w = write_.load(std::memory_order_relaxed);
    const int room = capacity() - fill();
    const int n = frames < room ? frames : room < 0 ? 0 : room;
    for (int i = 0; i < n; ++i) {
      const uint32_t at = (w + static_cast<uint32_t>(i)) & (audio_queue_storage - 1);
      frames_[at] = {samples[2 * i], samples[2 * i + 1]};
    }
    write_.store(w + static_cast<uint32_t>(n), std::memory_order_release);
    return n;
  }

  // Writer: the rate trim in parts per million that brings the fill back to the target: a
  // proportional part (the fill's error, averaged over the last pushes, as a share of the
  // target, times 10000 ppm) and an integral part that takes up a lasting difference between
  // the emulation's and the device's clocks. Limited to +-audio_trim_limit_ppm.
  int32_t rate_trim_ppm() {
    average_fill_ += (fill() * 16 - average_fill_) / 8;
    const double error = (target_ * 16.0 - static_cast<double>(average_fill_)) / (target_ * 16.0);
    integral_ppm_ += error * 40;
    if (integral_ppm_ > audio_trim_limit_ppm) integral_ppm_ = audio_trim_limit_ppm;
    if (integral_ppm_ < -audio_trim_limit_ppm) integral_ppm_ = -audio_trim_limit_ppm;
    double ppm = error * 10000 + integral_ppm_;
    if (ppm > audio_trim_limit_ppm) ppm = audio_trim_limit_ppm;
    if (ppm < -audio_trim_limit_ppm) ppm = -audio_trim_limit_ppm;
    return static_cast<int32_t>(ppm);
  }

  // Reader: fills `frames` stereo frames at the volume (0-256 for 0-100 %). While `stopping`
  // the queued samples play on with the gain falling to 0; then the rest is dropped and the
  // reader waits for the target again once `stopping` ends.
  void pop(int16_t* out, int frames, int volume, bool stopping) {
    uint32_t r = read_.load(std::memory_order_relaxed);
    const uint32_t w = write_.load(std::memory_order_acquire);
    if (!playing_ && !stopping && static_cast<int>(w - r) >= target_) playing_ = true;
    for (int i = 0; i < frames; ++i) {
      if (playing_ && stopping && gain_ == 0) {
        playing_ = false;
        r = w;
      }
      if (playing_ && r != w) {
        const auto& f = frames_[r & (audio_queue_storage - 1)];
        ++r;
        if (stopping) {
          --gain_;
        } else if (gain_ < audio_ramp_frames) {
          ++gain_;
        }
        last_ = {f[0] * gain_ / audio_ramp_frames, f[1] * gain_ / audio_ramp_frames};
        tail_ = audio_ramp_frames;
      } else {
        // Dry: the last sample falls to silence, and the gain starts from 0 again.
        if (playing_ && !stopping) underruns_.fetch_add(1, std::memory_order_relaxed);
        playing_ = false;
        gain_ = 0;
        if (tail_ > 0) --tail_;
        last_ = {last_[0] * tail_ / (tail_ + 1), last_[1] * tail_ / (tail_ + 1)};
      }
      out[2 * i] = static_cast<int16_t>(last_[0] * volume / 256);
      out[2 * i + 1] = static_cast<int16_t>(last_[1] * volume / 256);
    }
    read_.store(r, std::memory_order_release);
    silent_.store(!playing_ && last_[0] == 0 && last_[1] == 0, std::memory_order_release);
  }

  // Times the queue ran dry while playing.
  int underruns() const { return underruns_.load(std::memory_order_relaxed); }

  // Whether the reader's output has reached silence (after a stop or when dry).
  bool silent() const { return silent_.load(std::memory_order_acquire); }

 private:
  std::array<std::array<int16_t, 2>, audio_queue_storage> frames_{};
  std::atomic<uint32_t> write_{0}, read_{0};
  std::atomic<bool> silent_{true};
  std::atomic<int> underruns_{0};
  int target_ = 1;
  int64_t average_fill_ = 0;  // fill x 16, for the rate control
  double integral_ppm_ = 0;
  // Reader only.
  bool playing_ = false;
  int gain_ = 0;  // 0 to audio_ramp_frames
  int tail_ = 0;
  std::array<int32_t, 2> last_{};
};
