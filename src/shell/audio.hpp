#pragma once
#include <cstdint>
#include <cstdio>

// The sound device: 44100 Hz, signed 16-bit stereo, fed from a queue that the emulation fills
// with each frame's samples. latency_ms is the time from a sample's emulation to its playing
// (about: half the queue plus the device's buffer). Reports the format, or the failure, on
// standard error; without a device the program runs on silently. Returns whether it opened.
bool sound_driver_init(int latency_ms);
// Whether the device is open.
bool sound_open();

// Adds one frame's samples (interleaved stereo) and sets the emulation's rate trim so that the
// queue stays near its target. Nothing happens without a device.
void sound_queue_frame(const int16_t* samples, int frames);

// While paused (the menu, fast forward) the output falls to silence and the queue is emptied;
// it plays again once the queue has refilled.
void sound_pause(bool paused);

// 0-100 percent; applied by the callback.
void sound_set_volume(int percent);

// Lets the output fall to silence (the queue is no longer filled), waits for it at most a few
// buffers' time, and closes the device; for the shutdown.
void sound_driver_close();

// One line of figures on the queue (its fill and the trim after the first 10 s, underruns,
// samples dropped because the queue was full).
void sound_report(FILE* out);
