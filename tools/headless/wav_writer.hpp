#pragma once
#include <cstdint>
#include <cstdio>

// A 44100 Hz, 16-bit, stereo WAV file written as it goes; the sizes are filled in at close.
struct wav_writer {
  FILE* file = nullptr;
  uint32_t frames = 0;
};

int wav_open(wav_writer* wav, const char* path);
int wav_append(wav_writer* wav, const int16_t* samples, int frames);
int wav_close(wav_writer* wav);
