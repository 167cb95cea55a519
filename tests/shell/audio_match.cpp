// Compares a recording of the window program's sound (raw signed 16-bit little-endian stereo
// at 44100 Hz, as SDL's disk driver writes it) with the headless runner's WAV of the same run.
//
// The recording is the emulation's sound resampled with a slowly varying rate trim and faded
// in and out, so it is matched against the WAV through an offset that may drift:
//  - an offset track: every 512 samples, the lag (recording index minus WAV index) at which a
//    window of 1024 samples (below 1500 Hz, or above where nothing is below) correlates best,
//    searched near the previous lag; a step in it beyond what the trim can drift is a loss or
//    repeat of samples (a lone high tone places it only to within a period and is left out);
//  - note onsets of the WAV, in four frequency bands (about one for each kind of voice): the
//    band's level around each is laid over the recording's near the place the offset track
//    (a line fitted to its neighbourhood) gives; the shift that fits best is the onset error,
//    a level that does not rise there a lost trigger;
//  - the recording's ends: it starts and ends at 0, and no sample step near them exceeds the
//    largest step of the WAV (the fade in and out leaves no jump).
// Prints the figures; with --check, also fails (status 1) when a trigger is lost, an onset is
// off by more than --max-error-ms (default 2), samples are lost or repeated, a window of the
// WAV is not found, or an end pops. Status 2: unusable input. --verbose lists the offset track
// and every onset.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr double rate = 44100.0;

// Mono (left plus right, halved) samples of a file.
bool read_raw(const char* path, std::vector<double>* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int16_t frame[2];
  while (std::fread(frame, sizeof frame, 1, f) == 1) out->push_back((frame[0] + frame[1]) / 2.0);
  std::fclose(f);
  return true;
}

uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A 16-bit stereo 44100 Hz WAV file's samples, mono as above.
bool read_wav(const char* path, std::vector<double>* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(&bytes[8], "WAVE", 4))
    return false;
  bool format_ok = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le32(&bytes[at + 4]);
    const unsigned char* body = &bytes[at + 8];
    if (at + 8 + size > bytes.size()) return false;
    if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
      const int channels = body[2] | body[3] << 8, bits = body[14] | body[15] << 8;
      format_ok = channels == 2 && bits == 16 && le32(body + 4) == 44100;
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      if (!format_ok) return false;
      for (uint32_t i = 0; i + 4 <= size; i += 4) {
        const int16_t l = static_cast<int16_t>(body[i] | body[i + 1] << 8);
        const int16_t r = static_cast<int16_t>(body[i + 2] | body[i + 3] << 8);
        out->push_back((l + r) / 2.0);
      }
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// A second-order filter section (RBJ's cookbook forms).
struct biquad {
  double b0, b1, b2, a1, a2;
  static biquad make(bool high, double hz, double q) {
    const double w = 2 * std::numbers::pi * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    const double k = high ? (1 + c) / 2 : (1 - c) / 2;
    return {k / a0, (high ? -2 * k : 2 * k) / a0, k / a0, -2 * c / a0, (1 - alpha) / a0};
  }
  void run(std::vector<double>& x) const {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
      const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
    }
  }
};

// The bands: edges in Hz; 0 leaves a side open.
struct band {
  double low, high;
};
constexpr band bands[] = {{0, 250}, {250, 1000}, {1000, 4000}, {4000, 0}};
constexpr int band_count = 4;

std::vector<double> band_signal(const std::vector<double>& x, const band& b) {
  std::vector<double> y = x;
  for (int pass = 0; pass < 2; ++pass) {
    if (b.low > 0) biquad::make(true, b.low, std::numbers::sqrt2 / 2).run(y);
    if (b.high > 0) biquad::make(false, b.high, std::numbers::sqrt2 / 2).run(y);
  }
  return y;
}

// The level in dB: the mean square over the 256 samples up to each one.
constexpr int energy_window = 256;
std::vector<double> level(const std::vector<double>& y) {
  std::vector<double> db(y.size());
  double sum = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    sum += y[i] * y[i];
    if (i >= energy_window) sum -= y[i - energy_window] * y[i - energy_window];
    db[i] = 10 * std::log10(std::max(sum, 0.0) / energy_window + 1e-3);
  }
  return db;
}

// Onsets, looked at every 32 samples: the level stands 6 dB above its lowest over the previous
// 10 ms, within 45 dB of the band's loudest and above 100 RMS (-50 dB of full scale), at least
// 25 ms after the last onset.
constexpr double quiet_db = 40;
std::vector<long> onsets(const std::vector<double>& db, long from, long to) {
  constexpr int hop = 32;
  const double loudest = db.empty() ? 0 : *std::max_element(db.begin(), db.end());
  const long lookback = static_cast<long>(0.010 * rate), refractory = static_cast<long>(0.025 * rate);
  std::vector<long> found;
  for (long at = std::max(from, lookback); at <= to && at < static_cast<long>(db.size()); at += hop) {
    const double lowest = *std::min_element(db.begin() + (at - lookback), db.begin() + at);
    if (db[at] - lowest > 6 && db[at] > std::max(loudest - 45, quiet_db) &&
        (found.empty() || at - found.back() >= refractory))
      found.push_back(at);
  }
  return found;
}

double energy(const std::vector<double>& x, long at, int n) {
  double s = 0;
  for (long i = at; i < at + n; ++i) s += x[i] * x[i];
  return s;
}

// Normalised correlation of wav[at..at+n) with rec[at+lag..).
double correlation(const std::vector<double>& wav, const std::vector<double>& rec, long at, long lag,
                   int n) {
  double sxy = 0, sxx = 0, syy = 0;
  for (long i = at; i < at + n; ++i) {
    const double a = wav[i], b = rec[i + lag];
    sxy += a * b, sxx += a * a, syy += b * b;
  }
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

// The coarse lag: the envelopes (mean absolute value over 64 samples) of the first 20 s
// correlated over lags -1 s to +10 s.
long coarse_lag(const std::vector<double>& wav, const std::vector<double>& rec) {
  constexpr int hop = 64;
  auto envelope = [](const std::vector<double>& x) {
    std::vector<double> e(x.size() / hop);
    for (size_t k = 0; k < e.size(); ++k) {
      double s = 0;
      for (int i = 0; i < hop; ++i) s += std::fabs(x[k * hop + i]);
      e[k] = s / hop;
    }
    return e;
  };
  const std::vector<double> ew = envelope(wav), er = envelope(rec);
  const long span = std::min<long>(ew.size(), static_cast<long>(20 * rate / hop));
  double best = -2;
  long best_lag = 0;
  for (long lag = static_cast<long>(-1 * rate / hop); lag <= static_cast<long>(10 * rate / hop); ++lag) {
    double sxy = 0, sxx = 0, syy = 0, sx = 0, sy = 0;
    long n = 0;
    for (long k = 0; k < span; ++k) {
      const long j = k + lag;
      if (j < 0 || j >= static_cast<long>(er.size())) continue;
      sxy += ew[k] * er[j], sxx += ew[k] * ew[k], syy += er[j] * er[j], sx += ew[k], sy += er[j];
      ++n;
    }
    if (n < span / 2) continue;
    const double cov = sxy - sx * sy / n, vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
    const double c = vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : -2;
    if (c > best) best = c, best_lag = lag;
  }
  return best_lag * hop;
}

struct track_point {
  long at;     // WAV index of the window's start
  long lag;    // recording index minus WAV index
  double corr;
  bool periodic;  // a lone short-period tone: stretched by the trim, it correlates less
  bool matched() const { return corr > (periodic ? 0.5 : 0.9); }
};


}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: audio_match RECORDING.raw HEADLESS.wav [--check] [--max-error-ms MS] [--verbose]\n");
    return 2;
  }
  bool check = false, verbose = false;
  double max_error_ms = 2.0;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--check")) check = true;
    else if (!std::strcmp(argv[i], "--verbose")) verbose = true;
    else if (!std::strcmp(argv[i], "--max-error-ms") && i + 1 < argc) max_error_ms = std::atof(argv[++i]);
  }
  std::vector<double> rec, wav;
  if (!read_raw(argv[1], &rec) || !read_wav(argv[2], &wav)) {
    std::fprintf(stderr, "audio_match: cannot read %s or %s (16-bit stereo 44100 Hz WAV)\n", argv[1], argv[2]);
    return 2;
  }
  long first = 0, last = static_cast<long>(rec.size()) - 1;
  while (first <= last && rec[first] == 0) ++first;
  while (last >= first && rec[last] == 0) --last;
  if (first > last || wav.size() < 44100) {
    std::fprintf(stderr, "audio_match: a silent recording or a WAV under 1 s\n");
    return 2;
  }
  std::printf("recording %.2f s, sound from %.3f to %.3f s; WAV %.2f s\n", rec.size() / rate, first / rate,
              last / rate, wav.size() / rate);

  // The offset track, on the sound below 1500 Hz (or, without any there, 1500-6000 Hz): the
  // trim stretches a window of 1024 samples by up to 5 samples, which would decorrelate noise
  // at full band. Searched within the
  // drift the trim allows since the last window that matched, plus a margin. A step in it
  // beyond that drift is a loss or repeat of samples.
  constexpr int window = 1024, step = 512, search = 24;
  constexpr double match = 0.9, trim_limit = 0.006;  // as in track_point::matched
  const long start_lag = coarse_lag(wav, rec);
  const std::vector<double> wav_below = band_signal(wav, {0, 1500}), rec_below = band_signal(rec, {0, 1500});
  const std::vector<double> wav_above = band_signal(wav, {1500, 6000}), rec_above = band_signal(rec, {1500, 6000});
  std::vector<track_point> track;
  long lag = start_lag, last_match = -1;
  int misses = 0;  // windows in a row that matched nowhere near: then the search widens
  // Windows quieter than 100 RMS (-50 dB of full scale) are left out: what is left of a tone
  // above the band there differs with the resampling ratio.
  constexpr double quiet = 100.0 * 100.0 * window;
  for (long at = 0; at + window + 2 * step < static_cast<long>(wav.size()); at += step) {
    if (at + lag < first + 512 || at + lag + window + 2048 > last - 512) continue;
    // The band below 1500 Hz where it holds sound, else 1500-6000 Hz (a high tone alone).
    const bool below = energy(wav_below, at, window) >= quiet;
    if (!below && energy(wav_above, at, window) < quiet) continue;
    const std::vector<double>& wav_low = below ? wav_below : wav_above;
    const std::vector<double>& rec_low = below ? rec_below : rec_above;
    // A tone with a period under 64 samples and nothing else places the lag only to within a
    // period, and the stretch lowers and unevens the peaks: there the nearest peak within 0.05
    // of the best is taken, so that the track does not slip a period, and 0.5 is a match.
    bool periodic = false;
    for (long k = 1, dipped = 0; k <= 64 && !periodic; ++k) {
      const double self = correlation(wav_low, wav_low, at, k, window);
      dipped |= self < 0.5;
      periodic = dipped && self > 0.7;
    }

    // After 0.1 s without a match the search widens to 46 ms; of lags that match about as well
    // (a repeating pattern), the nearest.
    const long reach = last_match < 0 || misses >= 8
                           ? 2048
                           : search + static_cast<long>((at - last_match) * trim_limit);
    std::vector<double> c(2 * reach + 1, -2);
    for (long l = lag - reach; l <= lag + reach; ++l)
      if (at + l >= 0 && at + l + window <= static_cast<long>(rec.size()))
        c[l - lag + reach] = correlation(wav_low, rec_low, at, l, window);
    double best = *std::max_element(c.begin(), c.end());
    const double tolerance = periodic ? 0.05 : 0.002;
    long best_lag = lag;
    for (long k = 0; k <= reach; ++k)
      if (c[reach + k] >= best - tolerance) {
        best_lag = lag + k;
        break;
      } else if (c[reach - k] >= best - tolerance) {
        best_lag = lag - k;
        break;
      }
    best = c[best_lag - lag + reach];
    // A window whose correlation hardly changes 8 samples away (a slow decay, a near-constant
    // level) cannot place the lag.
    const double aside = std::max(correlation(wav_low, rec_low, at, best_lag - 8, window),
                                  correlation(wav_low, rec_low, at, best_lag + 8, window));
    if (best - aside < 2e-4) continue;
    if (best > (periodic ? 0.5 : match)) {
      lag = best_lag;
      last_match = at;
      misses = 0;
    } else {
      ++misses;
    }
    track.push_back({at, best_lag, best, periodic});
  }
  if (track.empty()) {
    std::fprintf(stderr, "audio_match: no window of the WAV found in the recording\n");
    return 2;
  }
  if (verbose)
    for (const auto& p : track) std::printf("track %.4f %ld %.4f%s\n", p.at / rate, p.lag, p.corr, p.periodic ? " periodic" : "");
  double biggest_jump = 0;
  int weak = 0, periodic_windows = 0;
  double lowest_corr = 1;
  const track_point* previous = nullptr;  // the last window that matched
  for (const track_point& p : track) {
    periodic_windows += p.periodic;
    if (!p.periodic) lowest_corr = std::min(lowest_corr, p.corr);
    if (!p.matched()) {
      ++weak;
      continue;
    }
    if (p.periodic) continue;  // placed only to within a period
    if (previous)
      biggest_jump = std::max(biggest_jump, std::labs(p.lag - previous->lag) - (p.at - previous->at) * trim_limit);
    previous = &p;
  }
  const double span_s = (track.back().at - track.front().at) / rate;
  const double drift = track.back().lag - track.front().lag;
  std::printf("offset track: %zu windows, lag %ld to %ld samples (drift %.0f ppm over %.1f s), "
              "largest step beyond the trim's %.1f samples, lowest correlation %.4f (%d windows of a lone high "
              "tone left out), %d unmatched\n",
              track.size(), track.front().lag, track.back().lag, span_s > 0 ? drift / (span_s * rate) * 1e6 : 0,
              span_s, biggest_jump, lowest_corr, periodic_windows, weak);

  // The local offset at a WAV index: a straight line fitted to the lags of the matched
  // windows within 0.4 s, leaving out those within 30 ms, so that a note moved on its own does
  // not move the offset it is measured against.
  auto local_lag = [&](long at) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& p : track) {
      const long centre = p.at + window / 2;
      if (std::labs(centre - at) >= 0.4 * rate || std::labs(centre - at) < 0.030 * rate + window / 2 ||
          !p.matched())
        continue;
      const double x = static_cast<double>(p.at - at), y = static_cast<double>(p.lag);
      n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    if (n < 3) {
      // Too few near: between the nearest matched windows before and after.
      const track_point *before = nullptr, *after = nullptr;
      for (const auto& p : track) {
        if (!p.matched()) continue;
        if (p.at + window / 2 <= at) before = &p;
        if (p.at + window / 2 > at && !after) after = &p;
      }
      if (!before && !after) return static_cast<double>(start_lag);
      if (!before || !after) return static_cast<double>((before ? before : after)->lag);
      const double f = static_cast<double>(at - before->at) / static_cast<double>(after->at - before->at);
      return before->lag + f * (after->lag - before->lag);
    }
    const double d = n * sxx - sx * sx;
    if (n < 3 || d <= 0) return sy / n;
    return (sy * sxx - sx * sxy) / d;  // the line's value at x = 0
  };

  // Each onset of the WAV is timed where the band's level (dB over 256 samples) rises through
  // the middle between its lowest in the 10 ms before and its highest in the 10 ms after, and
  // looked for in the recording within 10 ms of that time moved by the local offset. (The
  // level, not the waveform: the trim stretches a noise burst enough to decorrelate it.) The
  // ramps at the recording's ends are left out.
  const long margin = static_cast<long>(0.1 * rate);
  const long span = static_cast<long>(0.010 * rate);
  std::vector<double> errors;
  int lost = 0, total = 0;
  for (int b = 0; b < band_count; ++b) {
    const std::vector<double> wl = level(band_signal(wav, bands[b])), rl = level(band_signal(rec, bands[b]));
    int band_total = 0, band_lost = 0;
    for (long w : onsets(wl, 3 * span, static_cast<long>(wav.size()) - 3 * span - 1)) {
      const double low = *std::min_element(wl.begin() + (w - span), wl.begin() + w);
      const double high = *std::max_element(wl.begin() + w, wl.begin() + (w + span));
      const double middle = (low + high) / 2;
      long onset = w - span;
      while (onset < w && wl[onset] < middle) ++onset;
      while (onset > w - span && wl[onset - 1] >= middle) --onset;  // the crossing just before
      const double expected = onset + local_lag(onset);
      if (expected - 4 * span < first + margin || expected + 4 * span > last - margin) continue;
      ++band_total;
      // The shift that best lays the recording's level over the WAV's, from 20 ms before the
      // onset to 20 ms after; of the shifts that fit about as well (a repeating pattern), the
      // nearest. Lost when even the best leaves them 3 dB apart (RMS) or the recording rises
      // by under half the WAV's rise there.
      const long centre = std::lround(expected) - onset;
      std::vector<double> fit(2 * span + 1);
      for (long shift = centre - span; shift <= centre + span; ++shift) {
        double sum = 0;
        for (long i = onset - 2 * span; i < onset + 2 * span; ++i) {
          const double d = wl[i] - rl[i + shift];
          sum += d * d;
        }
        fit[shift - centre + span] = std::sqrt(sum / (4 * span));
      }
      const double best = *std::min_element(fit.begin(), fit.end());
      long found = -1;
      for (long k = 0; k <= span && found < 0; ++k)
        for (long shift : {centre + k, centre - k})
          if (fit[shift - centre + span] <= std::max(best * 1.5, best + 0.1)) found = onset + shift;
      const double rms_db = best;
      const long at = found + (w - onset);
      const double rec_low = *std::min_element(rl.begin() + (at - span), rl.begin() + at);
      const double rec_high = *std::max_element(rl.begin() + at, rl.begin() + (at + span));
      if (rms_db > 3 || rec_high - rec_low < (high - low) / 2) found = -1;
      if (verbose)
        std::printf("onset %d %.4f %.4f level %.1f to %.1f rms %.2f err %.3f\n", b, onset / rate, found / rate, low,
                    high, rms_db, found < 0 ? 99.0 : (found - expected) / rate * 1000);
      if (found < 0) {
        ++band_lost;
        std::printf("  lost: band %d, WAV %.4f s, expected in the recording at %.4f s (level %.1f to %.1f dB, "
                    "%.1f dB apart)\n", b, onset / rate, expected / rate, low, high, rms_db);
        continue;
      }
      errors.push_back((found - expected) / rate * 1000);
    }
    total += band_total, lost += band_lost;
    std::printf("band %d (%g-%g Hz): %d onsets compared, %d lost\n", b, bands[b].low, bands[b].high, band_total,
                band_lost);
  }
  double mean = 0, sd = 0, worst = 0;
  for (double e : errors) mean += e, worst = std::max(worst, std::fabs(e));
  if (!errors.empty()) mean /= errors.size();
  for (double e : errors) sd += (e - mean) * (e - mean);
  if (errors.size() > 1) sd = std::sqrt(sd / (errors.size() - 1));
  std::printf("onsets: %d compared, %d lost; error mean %.3f ms, SD %.3f ms, max %.3f ms\n", total, lost, mean,
              sd, worst);

  // The ends: the first and last 64 samples of sound lie in the fades, where the gain is
  // under a quarter, so no step there may exceed 0.3 of the WAV's largest step around the same
  // place (plus a little for the rounding); without a fade the first step is the level itself.
  constexpr int fade_part = 64;
  auto largest_step = [](const std::vector<double>& x, long from, long to) {
    double s = 0;
    for (long i = std::max<long>(1, from); i <= to && i < static_cast<long>(x.size()); ++i)
      s = std::max(s, std::fabs(x[i] - x[i - 1]));
    return s;
  };
  const long start_at = first - track.front().lag, stop_at = last - track.back().lag;
  const double start_step = largest_step(rec, first, first + fade_part);
  const double stop_step = largest_step(rec, last - fade_part, last + 1);
  const double wav_start_step = largest_step(wav, start_at - 2 * fade_part, start_at + 3 * fade_part);
  const double wav_stop_step = largest_step(wav, stop_at - 3 * fade_part, stop_at + 2 * fade_part);
  const bool ends_silent = rec.front() == 0 && rec.back() == 0;
  const bool start_pops = start_step > 0.3 * wav_start_step + 8, stop_pops = stop_step > 0.3 * wav_stop_step + 8;
  std::printf("ends: first sample %.0f, last %.0f; largest step in the first %d samples of sound %.0f (the "
              "WAV's there %.0f), in the last %.0f (%.0f)\n",
              rec.front(), rec.back(), fade_part, start_step, wav_start_step, stop_step, wav_stop_step);

  if (!check) return 0;
  bool ok = true;
  if (total == 0) std::printf("FAIL: no onset to compare\n"), ok = false;
  if (lost) std::printf("FAIL: %d lost triggers\n", lost), ok = false;
  if (worst > max_error_ms) std::printf("FAIL: onset error up to %.3f ms\n", worst), ok = false;
  if (!ends_silent) std::printf("FAIL: the recording does not start and end at 0\n"), ok = false;
  if (start_pops) std::printf("FAIL: pop at the start\n"), ok = false;
  if (stop_pops) std::printf("FAIL: pop at the stop\n"), ok = false;
  if (biggest_jump > 8) std::printf("FAIL: samples lost or repeated\n"), ok = false;
  if (weak) std::printf("FAIL: %d windows of the WAV not found in the recording\n", weak), ok = false;
  return ok ? 0 : 1;
}
