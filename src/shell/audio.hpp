#pragma once

// Opens the sound device (44100 Hz, 16-bit, stereo, 1024-frame buffers) and starts playback;
// reports the granted format, or the failure, on standard error. Without a device the
// emulator runs on silently.
void sound_driver_init();
