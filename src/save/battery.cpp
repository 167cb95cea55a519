#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/emu.hpp"
#include "dbg/dbg.hpp"
#include "mbc/mbc.hpp"
#include "save/atomic_file.hpp"
#include "save/battery_internal.hpp"
#include "save/save.hpp"

namespace {

constexpr size_t name_capacity = 256;
constexpr char battery_suffix[] = ".sav";
// Emulated frames without a cartridge-RAM change before the battery file is rewritten.
constexpr uint32_t autosave_quiet_frames = 60;

// The cartridge RAM and, for a cartridge with a clock, the clock's block after it.
std::array<uint8_t, mbc_sram_capacity + mbc_clock_block_size> transfer;

struct autosave_tracker {
  uint32_t seen_change_count = 0;
  uint32_t quiet_frames = 0;
  bool unsaved = false;
};
autosave_tracker autosave;
// Set once a failed battery write has been reported, so a lasting fault (a full disk, say)
// gives one line and not one per autosave; cleared by the next write that works.
bool failure_reported = false;
bool battery_file_on = true;

void autosave_mark_saved() {
  autosave.seen_change_count = mbc_sram_change_count;
  autosave.quiet_frames = 0;
  autosave.unsaved = false;
}

void report_failure(const char* name, const char* reason) {
  if (failure_reported) return;
  failure_reported = true;
  std::fprintf(dbg_err(), "%s: battery RAM not saved: %s\n", name, reason);
  std::fflush(dbg_err());
}

// Writes the battery file; 1 when it was written or there is no RAM to keep.
int write_battery_file() {
  if (!battery_file_on) return 1;
  uint32_t length = mbc_get_sram_data(transfer.data(), mbc_sram_capacity);
  if (mbc_has_clock()) {
    mbc_get_clock_block(transfer.data() + length, static_cast<int64_t>(std::time(nullptr)));
    length += mbc_clock_block_size;
  }
  if (length == 0) return 1;
  std::array<char, name_capacity> name;
  if (!replace_extension(name.data(), emu_file_name, battery_suffix)) return 0;
  const char* reason = "";
  if (!save_write_file_atomically(name.data(), transfer.data(), length, emu_file_name, &reason)) {
    report_failure(name.data(), reason);
    return 0;
  }
  failure_reported = false;
  return 1;
}

}  // namespace

int replace_extension(char* destination, const char* source, const char* suffix) {
  const size_t source_length = std::strlen(source);
  const char* last_slash = std::strrchr(source, '/');
  const char* last_dot = std::strrchr(last_slash ? last_slash : source, '.');
  const size_t stem_length =
      last_dot && last_dot != source ? static_cast<size_t>(last_dot - source) : source_length;
  const size_t suffix_length = std::strlen(suffix);
  if (stem_length + suffix_length >= name_capacity) {
    destination[0] = 0;
    return 0;
  }
  std::memmove(destination, source, stem_length);
  std::memcpy(destination + stem_length, suffix, suffix_length + 1);
  return 1;
}

void load_sram() {
  autosave_mark_saved();
  failure_reported = false;
  if (!battery_file_on) return;
  std::array<char, name_capacity> name;
  if (!replace_extension(name.data(), emu_file_name, battery_suffix)) return;
  // A ROM named like its own battery file holds no battery RAM and is never written.
  if (save_same_file(name.data(), emu_file_name)) {
    if (mbc_ram_size) report_failure(name.data(), "it is the ROM file itself");
    return;
  }
  FILE* file = save_open_regular_file(name.data());
  if (!file) return;
  const size_t count = std::fread(transfer.data(), 1, transfer.size(), file);
  mbc_set_sram_data(transfer.data(), static_cast<uint32_t>(count));
  // The clock's block after the RAM, as other emulators write it; a file without it leaves the
  // clock at zero. The clock runs on by the time that passed since the file was written.
  if (mbc_has_clock() && count > mbc_ram_size)
    mbc_set_clock_block(transfer.data() + mbc_ram_size, static_cast<uint32_t>(count - mbc_ram_size),
                        static_cast<int64_t>(std::time(nullptr)));
  std::fclose(file);
  autosave_mark_saved();
}

void save_set_battery_file(bool on) { battery_file_on = on; }

void save_sram() {
  if (write_battery_file()) autosave_mark_saved();
}

void save_sram_autosave() {
  if (mbc_sram_change_count != autosave.seen_change_count) {
    autosave.seen_change_count = mbc_sram_change_count;
    autosave.quiet_frames = 0;
    autosave.unsaved = true;
    return;
  }
  if (!autosave.unsaved || ++autosave.quiet_frames < autosave_quiet_frames) return;
  if (write_battery_file()) {
    autosave_mark_saved();
  } else {
    autosave.quiet_frames = 0;  // try again after another quiet period
  }
}

void save_sram_note_change() {
  autosave.quiet_frames = 0;
  autosave.unsaved = true;
}
