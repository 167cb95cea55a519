#include "shell/audio.hpp"

#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "sound/sound.hpp"

namespace {

constexpr int audio_frequency = 44100;         // samples per second per channel
constexpr Uint16 audio_format = AUDIO_S16SYS;  // the samples are signed, centred on 0
constexpr Uint8 audio_channels = 2;
constexpr Uint16 audio_buffer_frames = 1024;  // about 23 ms at 44100 Hz
constexpr int bytes_per_frame = 4;            // two 16-bit channels

// Runs on SDL's audio thread: copies out the samples of the frames finished since the last call.
void sound_callback(void*, Uint8* stream, int len) {
  if (len < bytes_per_frame) return;
  sound_render(reinterpret_cast<int16_t*>(stream), len / bytes_per_frame);
}

}  // namespace

void sound_driver_init() {
  SDL_InitSubSystem(SDL_INIT_AUDIO);

  SDL_AudioSpec wanted{};
  wanted.freq = audio_frequency;
  wanted.format = audio_format;
  wanted.channels = audio_channels;
  wanted.samples = audio_buffer_frames;
  wanted.callback = sound_callback;
  wanted.userdata = nullptr;
  SDL_AudioSpec granted{};

  if (SDL_OpenAudio(&wanted, &granted) != 0) {
    std::fprintf(stderr, "Unable to init audio: %s.\n", SDL_GetError());
  } else {
    std::fprintf(stderr, "specs.freq = %i\nspecs.format=%i\nspecs.channels=%i\nspecs.samples=%i\n",
                 granted.freq, granted.format, granted.channels, granted.samples);
  }
  SDL_PauseAudio(0);
}
