#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "colorit/colorit.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "cpu/cpu.hpp"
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

// Everything a state can hold: the layout with the largest cartridge RAM.
constexpr uint32_t state_capacity = state_magic.size() + length_field_size + cpu_state_size +
                                    4 * length_field_size + mem_wram_size + mem_vram_size +
                                    mem_io_size + 160 + length_field_size + mbc_sram_capacity +
                                    length_field_size + mapper_block_size;
static_assert(state_capacity == 16858 + mbc_sram_capacity);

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
  return reader.take_block(mbc_sram_capacity, &view->sram, &view->sram_length) &&
         reader.take_mapper_block(&view->mapper, &view->mapper_length);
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
  // Hands the restored timer and sound registers to their units; the image alone holds every
  // other register.
  const uint8_t* io = view.area[io_area];
  for (const io_register_row& row : io_registers) {
    if (row.owner != io_unit::timer && row.owner != io_unit::sound) continue;
    for (uint32_t index = row.index; index < row.index + row.count; ++index)
      if (index < view.area_length[io_area]) io_write(static_cast<uint8_t>(index), io[index]);
  }
  // A file holds no copy in progress; one running now must not overwrite the loaded table.
  io_dma_stop();
  // The LCD rebuilds what it derives from LCDC, STAT, LY and LYC.
  lcd_restore();
  mem_set_data(view.area[3], 3, view.area_length[3]);

  if (sram_would_change(view.sram, view.sram_length)) save_sram_note_change();
  mbc_set_sram_data(view.sram, view.sram_length);

  mbc_params* params = mbc_get_params();
  std::array<uint8_t, mapper_block_size> mapper = encode_mapper_block(*params);
  std::memcpy(mapper.data(), view.mapper, view.mapper_length);
  decode_mapper_block(mapper, params);
  mbc_clamp_params();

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
  return writer.result();
}

uint32_t save_state_size() { return save_state_to_buffer(state_image.data(), state_capacity); }

int load_state_from_buffer(const uint8_t* data, uint32_t size) {
  state_view view;
  if (!data || !parse_state(data, size, &view)) return 0;
  apply_state(view);
  return 1;
}

void save_state(int slot) {
  std::array<char, 256> name;
  if (!state_file_name(name.data(), slot)) return;
  const uint32_t length = save_state_to_buffer(state_image.data(), state_capacity);
  if (length == 0) return;
  save_write_file_atomically(name.data(), state_image.data(), length);
}

int load_state(int slot) {
  std::array<char, 256> name;
  if (!state_file_name(name.data(), slot)) return 0;
  FILE* file = save_open_regular_file(name.data());
  if (!file) return 0;
  // Bytes past the largest valid layout are never read, as a stream reader would leave them.
  const size_t size = std::fread(state_image.data(), 1, state_image.size(), file);
  std::fclose(file);
  load_state_from_buffer(state_image.data(), static_cast<uint32_t>(size));
  return 1;
}
