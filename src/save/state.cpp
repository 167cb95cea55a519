#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "colorit/colorit.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "core/timer.hpp"
#include "cpu/cpu.hpp"
#include "dbg/dbg.hpp"
#include "lcd/lcd.hpp"
#include "mbc/mbc.hpp"
#include "save/atomic_file.hpp"
#include "save/battery_internal.hpp"
#include "save/save.hpp"
#include "sound/sound.hpp"

namespace {

constexpr std::array<uint8_t, 8> state_magic = {'M', 'V', 'S', 'S', 'v', '1', '.', '0'};
constexpr uint32_t length_field_size = 4;
constexpr uint32_t mapper_block_size = sizeof(mbc_params);
constexpr int area_count = 4;
constexpr int io_area = 2;
// Largest sizes a block may claim, by area number: work RAM, video RAM, I/O image, sprite table.
constexpr std::array<uint32_t, area_count> area_capacity = {mem_wram_size, mem_vram_size,
                                                            mem_io_size, 160};

// The cartridge a state was taken from, in a block after the mapper block that older files
// lack: a tag, the header title (0x134-0x143) and the global checksum (0x14E-0x14F).
constexpr std::array<uint8_t, 4> identity_tag = {'M', 'V', 'I', 'D'};
constexpr uint16_t header_title = 0x134;
constexpr uint32_t title_size = 16;
constexpr uint16_t header_global_checksum = 0x14E;
constexpr uint32_t identity_block_size = identity_tag.size() + title_size + 2;

// Everything a state can hold: the layout with the largest cartridge RAM.
constexpr uint32_t state_capacity =
    state_magic.size() + length_field_size + cpu_state_size + 4 * length_field_size +
    mem_wram_size + mem_vram_size + mem_io_size + 160 + length_field_size + mbc_sram_capacity +
    length_field_size + mapper_block_size + length_field_size + identity_block_size;
static_assert(state_capacity == 16884 + mbc_sram_capacity);

std::array<uint8_t, mbc_sram_capacity> block;
std::array<uint8_t, state_capacity> state_image;

void put_le32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_le32(const uint8_t* in) {
  return in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// The mapper block as stored: four 16-bit fields, each little-endian.
std::array<uint8_t, mapper_block_size> encode_mapper_block(const mbc_params& params) {
  const std::array<uint16_t, 4> fields = {params.rom_bank, params.mode, params.ram_bank,
                                          params.ram_enabled};
  std::array<uint8_t, mapper_block_size> bytes{};
  for (size_t i = 0; i < fields.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(fields[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
  }
  return bytes;
}

void decode_mapper_block(const std::array<uint8_t, mapper_block_size>& bytes, mbc_params* params) {
  auto field = [&](int i) { return static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
  params->rom_bank = field(0);
  params->mode = field(1);
  params->ram_bank = field(2);
  params->ram_enabled = field(3);
}

class state_writer {
 public:
  state_writer(uint8_t* out, uint32_t capacity) : out_(out), capacity_(capacity) {}
  void put_bytes(const uint8_t* bytes, uint32_t length) {
    if (!fits_ || capacity_ - used_ < length) {
      fits_ = false;
      return;
    }
    std::memcpy(out_ + used_, bytes, length);
    used_ += length;
  }
  void put_block(const uint8_t* bytes, uint32_t length) {
    std::array<uint8_t, length_field_size> field;
    put_le32(field.data(), length);
    put_bytes(field.data(), length_field_size);
    put_bytes(bytes, length);
  }
  uint32_t result() const { return fits_ ? used_ : 0; }

 private:
  uint8_t* out_;
  uint32_t capacity_;
  uint32_t used_ = 0;
  bool fits_ = true;
};

// A state file taken apart and checked; the pointers reach into the file's bytes.
struct state_view {
  const uint8_t* cpu = nullptr;
  std::array<const uint8_t*, area_count> area{};
  std::array<uint32_t, area_count> area_length{};
  const uint8_t* sram = nullptr;
  uint32_t sram_length = 0;
  const uint8_t* mapper = nullptr;
  uint32_t mapper_length = 0;
  const uint8_t* identity = nullptr;  // null in files without the block
};

class state_reader {
 public:
  state_reader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  // Takes a length field and the block after it; refuses lengths above the limit and blocks
  // that the data does not hold.
  bool take_block(uint32_t limit, const uint8_t** bytes, uint32_t* length) {
    if (size_ - used_ < length_field_size) return false;
    *length = get_le32(data_ + used_);
    used_ += length_field_size;
    if (*length > limit || size_ - used_ < *length) return false;
    *bytes = data_ + used_;
    used_ += *length;
    return true;
  }
  // The mapper block: a longer length is cut to the block size and the rest left unread.
  bool take_mapper_block(const uint8_t** bytes, uint32_t* length) {
    if (size_ - used_ < length_field_size) return false;
    *length = std::min(get_le32(data_ + used_), mapper_block_size);
    used_ += length_field_size;
    if (size_ - used_ < *length) return false;
    *bytes = data_ + used_;
    used_ += *length;
    return true;
  }
  // After the mapper block: the cartridge identity block, or nothing in older files. Other
  // trailing bytes are left unread, as before the block existed; a block cut short is damage.
  bool take_identity_block(const uint8_t** identity) {
    *identity = nullptr;
    const uint32_t rest = size_ - used_;
    if (rest < length_field_size || get_le32(data_ + used_) != identity_block_size) return true;
    if (rest - length_field_size < identity_block_size) return false;
    const uint8_t* block = data_ + used_ + length_field_size;
    if (std::memcmp(block, identity_tag.data(), identity_tag.size()) == 0) *identity = block;
    return true;
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t used_ = state_magic.size();
};

bool parse_state(const uint8_t* data, uint32_t size, state_view* view) {
  if (size < state_magic.size() || std::memcmp(data, state_magic.data(), state_magic.size()))
    return false;
  state_reader reader(data, size);
  uint32_t cpu_length = 0;
  if (!reader.take_block(cpu_state_size, &view->cpu, &cpu_length) || cpu_length != cpu_state_size)
    return false;
  for (int area = 0; area < area_count; ++area)
    if (!reader.take_block(area_capacity[area], &view->area[area], &view->area_length[area]))
      return false;
  if (!reader.take_block(mbc_sram_capacity, &view->sram, &view->sram_length) ||
      !reader.take_mapper_block(&view->mapper, &view->mapper_length))
    return false;
  return reader.take_identity_block(&view->identity);
}

std::array<uint8_t, identity_block_size> cartridge_identity() {
  std::array<uint8_t, identity_block_size> id{};
  std::memcpy(id.data(), identity_tag.data(), identity_tag.size());
  std::memcpy(id.data() + identity_tag.size(), mem_rom + header_title, title_size);
  std::memcpy(id.data() + identity_tag.size() + title_size, mem_rom + header_global_checksum, 2);
  return id;
}

// "TITLE" (checksum 1234) of an identity block, for messages.
std::array<char, 48> describe_game(const uint8_t* id) {
  std::array<char, title_size + 1> title{};
  const uint8_t* text = id + identity_tag.size();
  for (uint32_t i = 0; i < title_size && text[i]; ++i)
    title[i] = text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?';
  const uint8_t* sum = text + title_size;
  std::array<char, 48> out{};
  std::snprintf(out.data(), out.size(), "\"%s\" (checksum %02x%02x)", title.data(), sum[0], sum[1]);
  return out;
}

// The mapper block of a state: the stored bytes over the live block, so a short block keeps the
// fields it lacks.
mbc_params stored_params(const state_view& view) {
  mbc_params params = *mbc_get_params();
  std::array<uint8_t, mapper_block_size> mapper = encode_mapper_block(params);
  std::memcpy(mapper.data(), view.mapper, view.mapper_length);
  decode_mapper_block(mapper, &params);
  return params;
}

// Whether the state belongs to this cartridge: its identity when it has one, its RAM size and
// its bank numbers. A refusal is said in one line that starts with what.
bool fits_this_cartridge(const state_view& view, const char* what) {
  const std::array<uint8_t, identity_block_size> own = cartridge_identity();
  FILE* err = dbg_err();
  if (view.identity && std::memcmp(view.identity, own.data(), own.size()) != 0) {
    std::fprintf(err, "%s: state of %s, not of this game %s; not loaded\n", what,
                 describe_game(view.identity).data(), describe_game(own.data()).data());
    return false;
  }
  if (view.sram_length != mbc_ram_size) {
    std::fprintf(err,
                 "%s: state holds %u bytes of cartridge RAM, this cartridge has %u; not loaded\n",
                 what, view.sram_length, mbc_ram_size);
    return false;
  }
  const mbc_params params = stored_params(view);
  if (!mbc_banks_exist(params)) {
    std::fprintf(err,
                 "%s: state selects ROM bank %u or RAM bank %u, which this cartridge lacks; "
                 "not loaded\n",
                 what, params.rom_bank, params.ram_bank);
    return false;
  }
  return true;
}

bool sram_would_change(const uint8_t* bytes, uint32_t length) {
  const uint32_t count = std::min(length, mbc_ram_size);
  return count > 0 && std::memcmp(mbc_sram, bytes, count) != 0;
}

void apply_state(const state_view& view) {
  cpu_set_state(view.cpu);
  for (int area = 0; area < io_area; ++area)
    mem_set_data(view.area[area], area, view.area_length[area]);
  // The audio thread reads and updates the sound registers in the I/O image.
  sound_lock();
  mem_set_data(view.area[io_area], io_area, view.area_length[io_area]);
  sound_unlock();
  // The units take their derived state from the restored registers, with none of the effects
  // a CPU write would have (no serial transfer, no DMA, DIV as saved).
  timer_restore();
  sound_restore();
  // A file holds no copy in progress; one running now must not overwrite the loaded table.
  io_dma_stop();
  lcd_restore();
  mem_set_data(view.area[3], 3, view.area_length[3]);

  if (sram_would_change(view.sram, view.sram_length)) save_sram_note_change();
  mbc_set_sram_data(view.sram, view.sram_length);

  mbc_set_params(stored_params(view));

  ColorIt_exitingLcdc(mem_vram);
}

int state_file_name(char* name, int slot) {
  std::array<char, 16> suffix;
  std::snprintf(suffix.data(), suffix.size(), ".st%i", slot);
  return replace_extension(name, emu_file_name, suffix.data());
}

}  // namespace

uint32_t save_state_to_buffer(uint8_t* buffer, uint32_t capacity) {
  state_writer writer(buffer, capacity);
  writer.put_bytes(state_magic.data(), state_magic.size());
  const int cpu_length = cpu_get_state(block.data());
  writer.put_block(block.data(), static_cast<uint32_t>(cpu_length));
  for (int area = 0; area < area_count; ++area) {
    if (area == io_area) sound_lock();
    const uint32_t length = mem_get_data(block.data(), area, mbc_sram_capacity);
    if (area == io_area) sound_unlock();
    writer.put_block(block.data(), length);
  }
  writer.put_block(block.data(), mbc_get_sram_data(block.data(), mbc_sram_capacity));
  const std::array<uint8_t, mapper_block_size> mapper = encode_mapper_block(*mbc_get_params());
  writer.put_block(mapper.data(), mapper_block_size);
  const std::array<uint8_t, identity_block_size> identity = cartridge_identity();
  writer.put_block(identity.data(), identity_block_size);
  return writer.result();
}

uint32_t save_state_size() { return save_state_to_buffer(state_image.data(), state_capacity); }

namespace {
int load_checked(const uint8_t* data, uint32_t size, const char* what) {
  state_view view;
  if (!data || !mem_rom || !parse_state(data, size, &view) || !fits_this_cartridge(view, what))
    return 0;
  apply_state(view);
  return 1;
}
}  // namespace

int load_state_from_buffer(const uint8_t* data, uint32_t size) {
  return load_checked(data, size, "save state");
}

namespace {
void set_reason(char* reason, uint32_t reason_size, const char* text) {
  if (reason && reason_size) std::snprintf(reason, reason_size, "%s", text);
}
}  // namespace

int save_state_report(int slot, char* reason, uint32_t reason_size) {
  std::array<char, 256> name;
  if (!state_file_name(name.data(), slot)) {
    set_reason(reason, reason_size, "file name too long");
    return 0;
  }
  const uint32_t length = save_state_to_buffer(state_image.data(), state_capacity);
  if (length == 0) {
    set_reason(reason, reason_size, "state too large");
    return 0;
  }
  const char* why = "";
  if (!save_write_file_atomically(name.data(), state_image.data(), length, emu_file_name, &why)) {
    std::fprintf(dbg_err(), "%s: state not saved: %s\n", name.data(), why);
    std::fflush(dbg_err());
    set_reason(reason, reason_size, why);
    return 0;
  }
  return 1;
}

void save_state(int slot) { save_state_report(slot, nullptr, 0); }

int load_state_report(int slot, char* reason, uint32_t reason_size) {
  std::array<char, 256> name;
  if (!state_file_name(name.data(), slot)) {
    set_reason(reason, reason_size, "file name too long");
    return 0;
  }
  FILE* file = save_open_regular_file(name.data());
  if (!file) {
    set_reason(reason, reason_size, "no file");
    return 0;
  }
  // Bytes past the largest valid layout are never read, as a stream reader would leave them.
  const size_t size = std::fread(state_image.data(), 1, state_image.size(), file);
  std::fclose(file);
  const int loaded = load_checked(state_image.data(), static_cast<uint32_t>(size), name.data());
  std::fflush(dbg_err());
  if (!loaded) set_reason(reason, reason_size, "refused");
  return loaded ? 1 : -1;
}

int load_state(int slot) { return load_state_report(slot, nullptr, 0) != 0; }

bool state_slot_exists(int slot) {
  std::array<char, 256> name;
  if (!state_file_name(name.data(), slot)) return false;
  FILE* file = save_open_regular_file(name.data());
  if (!file) return false;
  std::fclose(file);
  return true;
}
