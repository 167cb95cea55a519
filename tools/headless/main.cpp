// marvelo-headless: runs a cartridge without a window, for tests, benchmarks and script authors.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "colorit/check.hpp"
#include "colorit/colorit.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "headless/png_writer.hpp"
#include "headless/screens.hpp"
#include "headless/skeleton.hpp"
#include "headless/screen_tiles.hpp"
#include "headless/tilemap.hpp"
#include "headless/wav_writer.hpp"
#include "lcd/lcd.hpp"
#include "save/save.hpp"
#include "shell/upscale.hpp"

namespace {

struct input_event {
  long frame;
  int line;
  int pressed;
};

// The char pointers point into argv and are not owned. Frame numbers in input, save_state_at and
// load_state_at count from 0, while diff_frames and screens are compared with current_frame, which
// counts from 1.
struct options {
  const char* rom = nullptr;
  long frames = 60;
  bool serial = false;
  bool bench = false;
  bool scaled = false;
  bool hold = false;
  bool hash = false;
  bool help = false;
  bool sections = false;
  bool no_battery = false;
  const char* check_script = nullptr;
  const char* tilemap = nullptr;
  const char* skeleton = nullptr;
  std::vector<frame_range> screens;
  std::vector<long> diff_frames;
  const char* png = nullptr;
  long png_every = 0;
  const char* png_prefix = nullptr;
  const char* wav = nullptr;
  std::vector<input_event> input;
  std::vector<long> save_state_at;
  std::vector<long> load_state_at;
};

// Joypad line names in line order: 0 Right ... 7 Start.
constexpr std::array<const char*, 8> button_names = {"right", "left", "up",     "down",
                                                     "a",     "b",    "select", "start"};

// Takes the stream because --help prints to stdout and exits with 0, while a missing ROM prints to
// stderr and ends with 2.
void usage(FILE* out) {
  std::fprintf(
      out,
      "usage: marvelo-headless ROM [--frames N] [--input SPEC] [options]\n"
      "       marvelo-headless --check-script FILE\n"
      "  --frames N              run N frames (default 60)\n"
      "  --input SPEC            joypad input: comma-separated FRAME:BUTTON (press before that\n"
      "                          frame) or FRAME:-BUTTON (release); buttons: right left up down\n"
      "                          a b select start\n"
      "  --serial                print every byte sent out of the link port\n"
      "  --png OUT.png           write the last frame (160x144, 320x240 with --scaled)\n"
      "  --png-every K PREFIX    write every K-th frame as PREFIX-NNNNNN.png\n"
      "  --scaled                scale --png and --png-every pictures to 320x240\n"
      "  --wav OUT.wav           write the sound of the run\n"
      "  --save-state-at FRAME   write the save state before that frame (below --frames)\n"
      "  --load-state-at FRAME   load the save state before that frame (below --frames)\n"
      "  --no-battery            read and write no battery file, so runs repeat exactly\n"
      "  --hash                  after the run, print one line with a hash of all its\n"
      "                          pictures and one of all its sound\n"
      "  --bench                 print the frame rate of the run\n"
      "  --hold                  after the run, wait to be killed instead of exiting\n"
      "colour script authoring:\n"
      "  --sections              print frame=N crc=XXXXXXXX section=... at every tile-set match,\n"
      "                          and after the run screen frame=N crc=X still_from=F frames=K:\n"
      "                          from frame F that screen's picture stayed the same K frames\n"
      "  --tilemap OUT.png       write the last frame with every tile number (placed as each\n"
      "                          line was drawn), the tile sheet, the tiles in the palettes\n"
      "                          the script gave them, the selection's CRC and section, the\n"
      "                          registers line by line and the sprite table\n"
      "  --script-skeleton OUT   write a starter script for the screens of the run (one per\n"
      "                          LCD switch-on)\n"
      "  --screens A-B,C-D,...   with --script-skeleton: each frame range is one screen; the\n"
      "                          script hashes tiles, map cells and memory bytes that stay\n"
      "                          constant inside each range and tell the ranges apart\n"
      "  --diff-frames F1,F2     print the tiles, map cells and I/O registers that differ\n"
      "                          between the ends of frames F1 and F2\n"
      "  --check-script FILE     check a script (no ROM): FILE:LINE:COL: error|warning: ...;\n"
      "                          exit status 1 when there is an error\n"
      "  -h, --help              print this help\n");
}

// Reads a decimal count of 0 or more. A null text fails like an empty one, so callers can pass the
// next argument without checking that there is one. On failure *value is left alone.
bool parse_count(const char* text, long* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale value would reject
  // a good number.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // *end is non-zero when something follows the digits, as in "12x".
  if (errno || *end || v < 0) return false;
  *value = v;
  return true;
}

// Parses SPEC into events; on failure names the bad item.
bool parse_input(const char* spec, std::vector<input_event>* events) {
  std::string all(spec);
  size_t start = 0;
  // The test is <= so that an empty SPEC and a trailing comma still yield one empty item, which is
  // then rejected. For "10:a," start becomes 5, the size of the string, and the item is "".
  while (start <= all.size()) {
    const size_t comma = all.find(',', start);
    const std::string item =
        all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t colon = item.find(':');
    // Line -1 means no button name has matched yet; pressed starts at 1 and a leading minus clears
    // it.
    input_event event{0, -1, 1};
    bool ok =
        colon != std::string::npos && parse_count(item.substr(0, colon).c_str(), &event.frame);
    if (ok) {
      std::string name = item.substr(colon + 1);
      if (!name.empty() && name[0] == '-') {
        event.pressed = 0;
        name.erase(0, 1);
      }
      for (size_t i = 0; i < button_names.size(); ++i)
        if (name == button_names[i]) event.line = static_cast<int>(i);
      ok = event.line >= 0;
    }
    if (!ok) {
      std::fprintf(stderr, "marvelo-headless: bad --input item \"%s\"\n", item.c_str());
      return false;
    }
    events->push_back(event);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Returns 1 when main can go on and 0 after printing a message. Options may come in any order, so
// checks that involve two of them wait until the loop has read all arguments; --frames may follow
// --diff-frames, for example.
int parse_options(int argc, char** argv, options* opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    long value = 0;
    if (arg == "--frames") {
      if (!parse_count(next, &opt->frames)) {
        std::fprintf(stderr, "marvelo-headless: --frames needs a count\n");
        return 0;
      }
      ++i;
    } else if (arg == "--serial") {
      opt->serial = true;
    } else if (arg == "--bench") {
      opt->bench = true;
    } else if (arg == "--scaled") {
      opt->scaled = true;
    } else if (arg == "--hold") {
      opt->hold = true;
    } else if (arg == "--no-battery") {
      opt->no_battery = true;
    } else if (arg == "--hash") {
      opt->hash = true;
    } else if (arg == "--help" || arg == "-h") {
      opt->help = true;
    } else if (arg == "--sections") {
      opt->sections = true;
    } else if (arg == "--check-script" || arg == "--tilemap" || arg == "--script-skeleton") {
      if (!next) {
        std::fprintf(stderr, "marvelo-headless: %s needs a file name\n", arg.c_str());
        return 0;
      }
      (arg == "--check-script" ? opt->check_script
       : arg == "--tilemap"    ? opt->tilemap
                               : opt->skeleton) = next;
      ++i;
    } else if (arg == "--screens") {
      if (!next || !parse_frame_ranges(next, &opt->screens)) {
        if (!next) std::fprintf(stderr, "marvelo-headless: --screens needs frame ranges\n");
        return 0;
      }
      ++i;
    } else if (arg == "--diff-frames") {
      // A missing argument becomes an empty text, which has no comma and so ends in the same
      // message. "1,2,3" fails too, because "2,3" is not a count.
      const std::string text = next ? next : "";
      const size_t comma = text.find(',');
      long a = 0, b = 0;
      if (comma == std::string::npos || !parse_count(text.substr(0, comma).c_str(), &a) ||
          !parse_count(text.substr(comma + 1).c_str(), &b) || a < 1 || b < 1) {
        std::fprintf(stderr, "marvelo-headless: --diff-frames needs two frames F1,F2 (from 1)\n");
        return 0;
      }
      // Assigned, not appended, so a repeated option replaces the pair. The list holds either no
      // entries or two, which diff_views in main depends on.
      opt->diff_frames = {a, b};
      ++i;
    } else if (arg == "--input") {
      if (!next) {
        std::fprintf(stderr, "marvelo-headless: --input needs a SPEC\n");
        return 0;
      }
      if (!parse_input(next, &opt->input)) return 0;
      ++i;
    } else if (arg == "--png" || arg == "--wav") {
      if (!next) {
        std::fprintf(stderr, "marvelo-headless: %s needs a file name\n", arg.c_str());
        return 0;
      }
      (arg == "--png" ? opt->png : opt->wav) = next;
      ++i;
    } else if (arg == "--png-every") {
      // This option takes two arguments, so both i + 1 and i + 2 must exist. A count of 0 is
      // refused because the run loop divides by it.
      if (!parse_count(next, &opt->png_every) || opt->png_every == 0 || i + 2 >= argc) {
        std::fprintf(stderr, "marvelo-headless: --png-every needs a count above 0 and a prefix\n");
        return 0;
      }
      opt->png_prefix = argv[i + 2];
      i += 2;
    } else if (arg == "--save-state-at" || arg == "--load-state-at") {
      if (!parse_count(next, &value)) {
        std::fprintf(stderr, "marvelo-headless: %s needs a frame number\n", arg.c_str());
        return 0;
      }
      (arg == "--save-state-at" ? opt->save_state_at : opt->load_state_at).push_back(value);
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "marvelo-headless: unknown option %s\n", arg.c_str());
      return 0;
    } else if (!opt->rom) {
      opt->rom = argv[i];
    } else {
      std::fprintf(stderr, "marvelo-headless: more than one ROM given (%s)\n", argv[i]);
      return 0;
    }
  }
  // Help and script checking need no ROM and no run, so they skip the checks below.
  if (opt->help || opt->check_script) return 1;
  if (!opt->rom) {
    usage(stderr);
    return 0;
  }
  if (!opt->screens.empty() && !opt->skeleton) {
    std::fprintf(stderr, "marvelo-headless: --screens needs --script-skeleton OUT\n");
    return 0;
  }
  for (long f : opt->diff_frames) {
    // These frames count from 1, so with --frames 60 frame 60 is still allowed and 61 is refused.
    if (f <= opt->frames) continue;
    std::fprintf(stderr, "marvelo-headless: --diff-frames %ld is past the last frame (%ld)\n", f,
                 opt->frames);
    return 0;
  }
  if (!opt->screens.empty() && opt->screens.back().last > opt->frames) {
    std::fprintf(stderr, "marvelo-headless: --screens ends past the last frame (%ld)\n",
                 opt->frames);
    return 0;
  }
  // A state written or loaded before frame N needs a run of more than N frames.
  for (const auto& [name, list] : {std::pair{"--save-state-at", &opt->save_state_at},
                                   std::pair{"--load-state-at", &opt->load_state_at}}) {
    for (long frame : *list) {
      // These frames count from 0, so with --frames 60 the highest one allowed is 59.
      if (frame < opt->frames) continue;
      std::fprintf(stderr,
                   "marvelo-headless: %s %ld is past the last frame of the run (--frames %ld "
                   "runs frames 0 to %ld)\n",
                   name, frame, opt->frames, opt->frames - 1);
      return 0;
    }
  }
  return 1;
}

// Flushes after each byte, so the output reaches a reader of a pipe during the run and is not lost
// if the process is killed.
void print_serial_byte(uint8_t byte) {
  std::fputc(byte, stdout);
  std::fflush(stdout);
}

// The picture as lcd_copy_to_buffer gives it, optionally scaled to 320 x 240.
struct picture {
  alignas(4) std::array<uint16_t, lcd_width * lcd_height> frame{};
  alignas(4) std::array<uint16_t, 320 * 240> scaled{};
};

// Refills pic->frame from the LCD, whatever it held before, and writes it or its scaled copy.
// Returns the PNG writer's 1 or 0.
int write_picture(picture* pic, const char* path, bool scaled) {
  lcd_copy_to_buffer(pic->frame.data(), lcd_width);
  if (!scaled) return png_write_rgb565(path, pic->frame.data(), lcd_width, lcd_height, lcd_width);
  gb_upscale(pic->scaled.data(), pic->frame.data());
  return png_write_rgb565(path, pic->scaled.data(), 320, 240, 320);
}

// Takes the hash so far and returns it extended, so hashing a run frame by frame gives the same
// value as hashing all its bytes at once. The multiplication is meant to wrap at 64 bits. Samples
// and pixels are hashed as they lie in memory, so the value depends on the byte order of the
// machine.
uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

// The monotonic clock is not moved when the time of day is set, so differences between two calls
// stay valid.
double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The folder a path names a file in ("." for a bare name) exists.
bool folder_exists(const char* path) {
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  // "out/shot" gives "out" and "shot" gives ".". "/shot" needs its own case, as cutting at
  // position 0 would leave an empty name.
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool contains(const std::vector<long>& list, long frame) {
  for (long f : list)
    if (f == frame) return true;
  return false;
}

// The frame being emulated, counted from 1 (0 while the cartridge loads): a match printed
// with frame=N is on the last picture of a run with --frames N.
long current_frame = 0;

// A copy of opt.sections for the observers, which are plain functions and do not get the options.
bool print_sections = false;

// The registers of every line of the frame being run, for --tilemap.
frame_lines tilemap_lines;
// Line observer of the LCD. It files the registers under the current line number, and the range
// check keeps lines below the picture from indexing past the array.
void record_line() {
  const uint8_t ly = mem_io[0x44];
  if (ly >= lcd_height) return;
  // The values must stand in the field order of line_registers. The leading true marks the line as
  // recorded; lines not reached keep the state main resets them to before each frame.
  line_registers& r = tilemap_lines.line[ly];
  r = {true,         mem_io[0x40], mem_io[0x42], mem_io[0x43], mem_io[0x4A],
       mem_io[0x4B], mem_io[0x47], mem_io[0x48], mem_io[0x49], lcd_window_line};
}
// Set only for --script-skeleton without --screens; with --screens the recorder behind screens
// does the work. It points to a static object in main.
script_skeleton* skeleton = nullptr;

// Prints the frame and CRC of a match, then the section chosen: the CRC itself in brackets,
// [default] or none. Observer calls without a match print nothing.
void print_section(const ColorIt_Match& match) {
  if (!print_sections || !match.matched) return;
  std::printf("frame=%ld crc=%08x section=", current_frame, static_cast<unsigned>(match.crc));
  if (match.section == ColorIt_sectionCrc) {
    std::printf("[%08x]\n", static_cast<unsigned>(match.crc));
  } else {
    std::printf(match.section == ColorIt_sectionDefault ? "[default]\n" : "none\n");
  }
}

// The matches of the run, for the still frames printed after it.
struct match_record {
  long frame;
  uint32_t crc;
};
// on_match adds an entry only when the CRC differs from the last one, so each entry starts a
// screen. A CRC that comes back after another one gets a new entry.
std::vector<match_record> matches;

// Null unless --screens is given. main sets it before it registers on_vblank, which uses it
// without a check.
screen_ranges* screens = nullptr;

void on_vblank() {
  static machine_view view;
  view.take(mem_vram, mem_wram, mem_oam, mem_io);
  screens->vblank(current_frame, view);
}

// For every screen (a match with a new CRC, up to the next one or the end of the run), the
// first frame of the first stretch of 30 equal pictures, or else of the longest stretch;
// blank pictures (one colour) do not count. picture_hashes[f - 1] is frame f's, 0 when blank.
void print_still_frames(const std::vector<uint64_t>& picture_hashes) {
  constexpr long still_frames = 30;
  const long last = static_cast<long>(picture_hashes.size());
  for (size_t m = 0; m < matches.size(); ++m) {
    // A match made while the cartridge loads has frame 0, which has no picture; without the 1 the
    // index f - 1 would be negative.
    const long begin = std::max(matches[m].frame, 1L);
    // A screen ends one frame before the next match: if that is at frame 50, this one ends at 49.
    // When two matches fall in the same frame, end lies below begin, the loop does not run and the
    // line says none.
    const long end = std::min(m + 1 < matches.size() ? matches[m + 1].frame - 1 : last, last);
    long best = -1, best_length = 0;
    for (long f = begin; f <= end;) {
      // g moves to the last frame with the same picture as f. picture_hashes[g] belongs to frame g
      // + 1, so if frames 11 to 14 are equal, f is 11, g stops at 14 and length is 4.
      long g = f;
      while (g + 1 <= end && picture_hashes[g] == picture_hashes[f - 1]) ++g;
      const long length = g - f + 1;
      // The strict comparison keeps the earliest of equally long stretches. The search stops at
      // the first one of 30 frames or more, even if a later one is longer, and reports its full
      // length.
      if (picture_hashes[f - 1] != 0 && length > best_length) {
        best = f;
        best_length = length;
        if (length >= still_frames) break;
      }
      f = g + 1;
    }
    std::printf("screen frame=%ld crc=%08x still_from=", matches[m].frame,
                static_cast<unsigned>(matches[m].crc));
    if (best < 0) {
      std::printf("none\n");
    } else {
      std::printf("%ld frames=%ld\n", best, best_length);
    }
  }
}

// FNV-1a of a picture, 0 for a picture of one colour.
uint64_t picture_hash(const uint16_t* pixels, size_t count) {
  bool uniform = true;
  for (size_t i = 1; i < count && uniform; ++i) uniform = pixels[i] == pixels[0];
  if (uniform) return 0;
  const uint64_t hash = fnv1a(0xcbf29ce484222325ull, pixels, count * sizeof *pixels);
  // 0 is reserved for blank pictures, so a real hash of 0 becomes 1.
  return hash ? hash : 1;
}

// Called by the colour code at matches, for --sections and --script-skeleton. It prints the match,
// notes the start of a new screen for print_still_frames, and passes the tile data on to the
// skeleton recorder when there is one.
void on_match(const ColorIt_Match& match) {
  print_section(match);
  if (print_sections && match.matched &&
      (matches.empty() || matches.back().crc != match.crc))
    matches.push_back({current_frame, match.crc});
  // The switch-on while the cartridge loads comes before the script's init run.
  if (skeleton && current_frame > 0) skeleton->switch_on(match.vram, current_frame);
}

// "a run of N frames of ROM with --input SPEC", for the skeleton's heading.
std::string describe_run(int argc, char** argv, const options& opt) {
  // Drops the folder from the ROM path and repeats the options that shaped the run. For
  // roms/game.gb this may give "a run of 600 frames of game.gb with --input 30:start".
  const char* slash = std::strrchr(opt.rom, '/');
  std::string about = "a run of " + std::to_string(opt.frames) + " frames of " +
                      (slash ? slash + 1 : opt.rom);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--input") == 0 || std::strcmp(argv[i], "--screens") == 0)
      about += std::string(" with ") + argv[i] + " " + argv[i + 1];
  return about;
}

}  // namespace

// Exit status 2 means a bad command line, and 1 a ROM, script or output that failed. Settings and
// observers come first, then the load, the frame loop, the reports and files, and last the battery
// save.
int main(int argc, char** argv) {
  options opt;
  if (!parse_options(argc, argv, &opt)) return 2;
  if (opt.help) {
    usage(stdout);
    return 0;
  }
  if (opt.check_script) {
    int errors = 0, warnings = 0;
    if (!ColorIt_checkScript(opt.check_script, stdout, &errors, &warnings)) {
      std::fprintf(stderr, "marvelo-headless: cannot read %s\n", opt.check_script);
      return 1;
    }
    // Warnings alone leave the status at 0.
    return errors ? 1 : 0;
  }
  print_sections = opt.sections;
  static script_skeleton recorder;
  if (opt.skeleton && opt.screens.empty()) skeleton = &recorder;
  static std::unique_ptr<screen_ranges> screen_recorder;
  if (!opt.screens.empty()) {
    screen_recorder = std::make_unique<screen_ranges>(opt.screens);
    screens = screen_recorder.get();
    ColorIt_setVblankObserver(on_vblank);
  }
  static std::array<machine_view, 2> diff_views;
  // Registered before the cartridge loads, because matches can already happen then, with
  // current_frame still 0.
  if (opt.sections || opt.skeleton) ColorIt_matchObserver = on_match;
  // Must come before the load, since the setting covers reading the battery file as well as
  // writing it.
  if (opt.no_battery) save_set_battery_file(false);
  // The tile map and the skeletons place tiles by the registers of each line.
  const bool record_lines = opt.tilemap || opt.skeleton;
  if (record_lines) lcd_set_line_observer(record_line);
  // Checked before the run, so a wrong folder is reported at once and not when the first picture
  // is due.
  if (opt.png_every && !folder_exists(opt.png_prefix)) {
    std::fprintf(stderr, "marvelo-headless: --png-every: no folder for %s-NNNNNN.png\n",
                 opt.png_prefix);
    return 1;
  }
  // SIGINT and SIGTERM end the run early, with the battery file written.
  emu_catch_quit_signals();
  if (std::strlen(opt.rom) > 255 || !emu_load_cart(opt.rom)) {
    std::fprintf(stderr, "%s: failed to load ROM\n", opt.rom);
    return 1;
  }
  if (opt.serial) io_serial_observer = print_serial_byte;

  wav_writer wav;
  if (opt.wav && !wav_open(&wav, opt.wav)) {
    std::fprintf(stderr, "marvelo-headless: cannot write %s\n", opt.wav);
    return 1;
  }
  static picture pic;
  // Two samples, left and right, for each audio frame.
  static std::array<int16_t, 2 * emu_frame_audio_capacity> audio;
  uint64_t video_hash = 0xcbf29ce484222325ull, audio_hash = 0xcbf29ce484222325ull;
  int status = 0;
  // The picture and the sound are only taken when something uses them.
  emu_frame_io frame_io;
  // --sections needs the picture as well, because picture_hash reads pic.frame after each frame.
  if (opt.hash || opt.sections) {
    frame_io.picture = pic.frame.data();
    frame_io.picture_pitch = lcd_width;
  }
  std::vector<uint64_t> picture_hashes;
  if (opt.wav || opt.hash) frame_io.audio = audio.data();

  const double start = now_seconds();
  for (long frame = 0; frame < opt.frames && !emu_quit_requested; ++frame) {
    // Events of one frame apply in the order of SPEC, so the later one wins. The mask carries over
    // between frames: with "10:a,12:-a" bit 4 is set for frames 10 and 11.
    for (const input_event& e : opt.input) {
      if (e.frame != frame) continue;
      const auto bit = static_cast<uint8_t>(1u << e.line);
      frame_io.joypad = static_cast<uint8_t>(e.pressed ? frame_io.joypad | bit
                                                       : frame_io.joypad & ~bit);
    }
    // Loading comes first, so when both are asked for at the same frame, the state written is the
    // one just loaded.
    if (contains(opt.load_state_at, frame)) load_state(0);
    if (contains(opt.save_state_at, frame)) save_state(0);

    // Set before the frame runs, since the observers called during it read this number.
    current_frame = frame + 1;
    if (record_lines) tilemap_lines = {};
    emu_run_frame(&frame_io);
    // A frame cut short by a quit request is left out of the hashes, recordings and pictures.
    if (emu_quit_requested) break;
    save_sram_autosave();
    if (skeleton) skeleton->frame_end(mem_vram, mem_oam, mem_io, &tilemap_lines);
    if (screens) screens->frame_end(current_frame, mem_vram, mem_oam, mem_io, &tilemap_lines);
    for (size_t d = 0; d < opt.diff_frames.size(); ++d)
      if (opt.diff_frames[d] == current_frame)
        diff_views[d].take(mem_vram, mem_wram, mem_oam, mem_io);
    // One entry for each finished frame keeps frame f at index f - 1. This must come before
    // write_picture below, which refills pic.frame.
    if (opt.sections)
      picture_hashes.push_back(picture_hash(pic.frame.data(), pic.frame.size()));

    const int count = frame_io.audio_frames;
    if (opt.wav && !wav_append(&wav, audio.data(), count)) status = 1;
    if (opt.hash) {
      // Only the samples this frame produced are hashed, not the whole buffer: 100 audio frames
      // are 400 bytes.
      audio_hash = fnv1a(audio_hash, audio.data(), sizeof(int16_t) * 2 * count);
      video_hash = fnv1a(video_hash, pic.frame.data(), sizeof(pic.frame));
    }
    // With K = 10 the files are PREFIX-000010.png, PREFIX-000020.png and so on, numbered from 1
    // like current_frame.
    if (opt.png_every && (frame + 1) % opt.png_every == 0) {
      char name[PATH_MAX];
      std::snprintf(name, sizeof name, "%s-%06ld.png", opt.png_prefix, frame + 1);
      // One line for a lasting fault, not one per frame.
      if (!write_picture(&pic, name, opt.scaled) && status == 0) {
        std::fprintf(stderr, "marvelo-headless: cannot write %s\n", name);
        status = 1;
      }
    }
  }
  // The time covers everything in the loop, including hashing and writing PNG and WAV data.
  const double seconds = now_seconds() - start;
  std::fflush(stdout);
  if (opt.sections && ColorIt_enabled) print_still_frames(picture_hashes);
  if (opt.diff_frames.size() == 2)
    print_view_differences(stdout, opt.diff_frames[0], diff_views[0], opt.diff_frames[1],
                           diff_views[1]);
  if (opt.sections && !ColorIt_enabled)
    std::fprintf(stderr,
                 "marvelo-headless: no colour script runs for this ROM, so no tile set was "
                 "matched (--script-skeleton writes a starter script)\n");

  if (opt.wav && !wav_close(&wav)) status = 1;
  if (opt.png && !write_picture(&pic, opt.png, opt.scaled)) {
    std::fprintf(stderr, "marvelo-headless: cannot write %s\n", opt.png);
    status = 1;
  }
  if (opt.tilemap) {
    // Fetched again because the run fills pic.frame only for some options.
    lcd_copy_to_buffer(pic.frame.data(), lcd_width);
    if (!write_tilemap(opt.tilemap, pic.frame.data(), mem_vram, mem_oam, mem_io,
                       &tilemap_lines)) {
      std::fprintf(stderr, "marvelo-headless: cannot write %s\n", opt.tilemap);
      status = 1;
    }
  }
  // At most one of screens and skeleton is set, so the output file is written once.
  if (screens && !screens->write(opt.skeleton, describe_run(argc, argv, opt), stderr)) {
    std::fprintf(stderr, "marvelo-headless: cannot write %s\n", opt.skeleton);
    status = 1;
  }
  if (skeleton && !skeleton->write(opt.skeleton, describe_run(argc, argv, opt))) {
    std::fprintf(stderr, "marvelo-headless: cannot write %s\n", opt.skeleton);
    status = 1;
  }
  if (opt.hash)
    std::printf("video_hash=%016llx audio_hash=%016llx\n",
                static_cast<unsigned long long>(video_hash),
                static_cast<unsigned long long>(audio_hash));
  if (opt.bench)
    std::printf("frames=%ld seconds=%.6f fps=%.1f\n", opt.frames, seconds,
                seconds > 0 ? static_cast<double>(opt.frames) / seconds : 0.0);
  // Flushed before the wait below, as a killed process would lose what is still buffered.
  std::fflush(stdout);
  if (opt.hold) {
    // Wait to be ended: SIGKILL, as a process that dies without its shutdown write would, or
    // SIGINT or SIGTERM, which write the battery file.
    while (!emu_quit_requested) usleep(100000);
  }
  save_sram();
  return status;
}
