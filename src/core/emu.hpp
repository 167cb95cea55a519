#pragma once
#include <csignal>
#include <cstdint>

// The ROM path as given to emu_load_cart; battery and state names derive from it.
extern char emu_file_name[256];

// Loads the cartridge and brings every unit to its power-on state. 1 on success, 0 when the
// file cannot be read or the path does not fit emu_file_name (nothing changes then). A second
// call replaces the cartridge and resets every unit again.
int emu_load_cart(const char* path);

// Frees the ROM image and detaches the mapper; nothing may run until the next load.
void emu_unload();

// Runs the machine until the LCD has finished the last visible line of a frame, or for one
// frame's clock cycles when the LCD does not end it, or until emu_quit_requested is set (then
// at the next event of a timed unit).
void emu_do_frame(int draw);

// Room for the stereo frames of sound one emulated frame gives: 738 or 739 at 44100 Hz for a
// frame of 70224 clock cycles, fewer for a shorter one, up to 1477 for one lengthened to the
// next V-blank by an LCD switch-on, and 2 % more with the largest rate trim.
constexpr int emu_frame_audio_capacity = 2048;

// One frame for a front end: the joypad in, the picture and the sound out.
struct emu_frame_io {
  uint8_t joypad = 0;          // in: bit n set while joypad line n is held
  uint16_t* picture = nullptr;  // out: the 160x144 picture at picture_pitch pixels a row
  int picture_pitch = 0;
  int16_t* audio = nullptr;  // out: room for emu_frame_audio_capacity stereo frames
  int audio_frames = 0;      // out: the stereo frames of this frame written to audio
};

// Sets the joypad, runs one frame (emu_do_frame with drawing) and hands out its picture and
// its sound: the samples its clock cycles last, the fraction of a sample carried to the next
// frame. A null picture or audio is left out; the sound of a frame run without audio is lost.
void emu_run_frame(emu_frame_io* frame);

// CRC-32 of the whole ROM image as loaded, for the identity of save states.
uint32_t emu_rom_crc32();

// Frames run by emu_run_frame since the cartridge was loaded; a save state carries the count.
uint64_t emu_frames_run();
void emu_set_frames_run(uint64_t frames);

// Nudges the sound's output rate by parts per million (positive: more samples per frame), so
// a front end that plays a queue keeps it near its target fill. 0 by default; about +-5000 at
// most.
void emu_set_audio_rate_trim(int32_t ppm);

// Set when SIGINT or SIGTERM has arrived; the front end then writes the battery file and ends.
extern volatile std::sig_atomic_t emu_quit_requested;
// Installs the handler that sets emu_quit_requested for SIGINT and SIGTERM. A read the signal
// interrupts (a wait for a key) returns instead of being restarted.
void emu_catch_quit_signals();
