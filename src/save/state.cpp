#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "colorit/colorit.hpp"
#include "colorit/match_state.hpp"
#include "colorit/state.hpp"
#include "core/clock.hpp"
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
#include "save/state_fields.hpp"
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

using block_tag = std::array<uint8_t, 4>;
constexpr uint32_t tag_size = 4;

// After the mapper block come tagged blocks, which older files lack and older readers stop
// before: a 32-bit length (of the tag and what follows), a four-letter tag, the contents. The
// first is the cartridge's identity: the header title (0x134-0x143), the global checksum
// (0x14E-0x14F) and, in files from this layout on, the CRC-32 of the whole ROM image.
constexpr block_tag identity_tag = {'M', 'V', 'I', 'D'};
constexpr uint16_t header_title = 0x134;
constexpr uint32_t title_size = 16;
constexpr uint16_t header_global_checksum = 0x14E;
constexpr uint32_t identity_short_size = tag_size + title_size + 2;
constexpr uint32_t identity_block_size = identity_short_size + 4;


// Room for the units' records (the colour tables take most of it); a save that outgrows it
// fails rather than writing part of a state.
constexpr uint32_t records_room = 48 * 1024 + mbc_sram_capacity;

// Everything this program writes: the layout with the largest cartridge RAM.
constexpr uint32_t base_size = state_magic.size() + length_field_size + cpu_state_size +
                               4 * length_field_size + mem_wram_size + mem_vram_size +
                               mem_io_size + 160 + length_field_size + mbc_sram_capacity +
                               length_field_size + mapper_block_size;
static_assert(base_size == 16858 + mbc_sram_capacity);
constexpr uint32_t state_capacity =
    base_size + length_field_size + identity_block_size + records_room;
// Files are read into room for more, so blocks of later layouts are seen whole and skipped.
constexpr uint32_t file_capacity = 4 * state_capacity;

std::array<uint8_t, mbc_sram_capacity> block;
std::array<uint8_t, file_capacity> state_image;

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
  // A unit's record as a tagged block.
  template <class Record>
  void put_record(typename Record::state& state) {
    const uint32_t size = Record::size();
    std::array<uint8_t, length_field_size + tag_size> head;
    put_le32(head.data(), tag_size + size);
    std::memcpy(head.data() + length_field_size, Record::stored_tag.data(), tag_size);
    put_bytes(head.data(), head.size());
    if (!fits_ || capacity_ - used_ < size) {
      fits_ = false;
      return;
    }
    Record::fields(state, state_fields::writer{out_ + used_});
    used_ += size;
  }
  uint32_t result() const { return fits_ ? used_ : 0; }

 private:
  uint8_t* out_;
  uint32_t capacity_;
  uint32_t used_ = 0;
  bool fits_ = true;
};

// Why a state was refused, for the one line that says so.
struct refusal {
  std::array<char, 200> text{};
  [[gnu::format(printf, 2, 3)]] bool say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return false;
  }
};

// A tagged block as found in the data.
struct tagged_block {
  const uint8_t* body = nullptr;  // after the tag; null when the file lacks the block
  uint32_t length = 0;            // of the body
};

// A state file taken apart; the pointers reach into the file's bytes.
struct state_view {
  const uint8_t* cpu = nullptr;
  std::array<const uint8_t*, area_count> area{};
  std::array<uint32_t, area_count> area_length{};
  const uint8_t* sram = nullptr;
  uint32_t sram_length = 0;
  const uint8_t* mapper = nullptr;
  uint32_t mapper_length = 0;
  tagged_block identity;
  // The tagged blocks after the identity, as found; parse_state refuses a tag given twice.
  static constexpr int most_blocks = 32;
  std::array<std::pair<block_tag, tagged_block>, most_blocks> blocks{};
  int block_count = 0;
  tagged_block find(const block_tag& tag) const {
    for (int i = 0; i < block_count; ++i)
      if (blocks[i].first == tag) return blocks[i].second;
    return {};
  }
};

class state_reader {
 public:
  state_reader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  uint32_t rest() const { return size_ - used_; }
  // Takes a length field and the block after it; refuses lengths above the limit and blocks
  // that the data does not hold.
  bool take_block(uint32_t limit, const uint8_t** bytes, uint32_t* length) {
    if (rest() < length_field_size) return false;
    *length = get_le32(data_ + used_);
    used_ += length_field_size;
    if (*length > limit || rest() < *length) return false;
    *bytes = data_ + used_;
    used_ += *length;
    return true;
  }
  // The mapper block: a longer length is cut to the block size, the bytes past it skipped.
  bool take_mapper_block(const uint8_t** bytes, uint32_t* length) {
    if (rest() < length_field_size) return false;
    const uint32_t stored = get_le32(data_ + used_);
    *length = std::min(stored, mapper_block_size);
    used_ += length_field_size;
    if (rest() < *length) return false;
    *bytes = data_ + used_;
    used_ += *length;
    used_ += std::min(stored - *length, rest());
    return true;
  }
  // The next tagged block; false when its length field or its length does not fit.
  bool take_tagged(block_tag* tag, tagged_block* taken) {
    if (rest() < length_field_size) return false;
    const uint32_t length = get_le32(data_ + used_);
    if (length < tag_size || rest() - length_field_size < length) return false;
    std::memcpy(tag->data(), data_ + used_ + length_field_size, tag_size);
    taken->body = data_ + used_ + length_field_size + tag_size;
    taken->length = length - tag_size;
    used_ += length_field_size + length;
    return true;
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t used_ = state_magic.size();
};

std::array<char, 5> tag_text(const block_tag& tag) {
  std::array<char, 5> text{};
  for (size_t i = 0; i < tag.size(); ++i)
    text[i] = tag[i] >= 0x20 && tag[i] < 0x7F ? static_cast<char>(tag[i]) : '?';
  return text;
}

bool parse_state(const uint8_t* data, uint32_t size, state_view* view, refusal* why) {
  if (size < state_magic.size() || std::memcmp(data, state_magic.data(), state_magic.size()))
    return why->say("not a save state (bad magic)");
  state_reader reader(data, size);
  uint32_t cpu_length = 0;
  if (!reader.take_block(cpu_state_size, &view->cpu, &cpu_length) || cpu_length != cpu_state_size)
    return why->say("bad CPU block (cut short or wrong length)");
  static constexpr std::array<const char*, area_count> area_names = {
      "work RAM", "video RAM", "I/O registers", "sprite table"};
  for (int area = 0; area < area_count; ++area)
    if (!reader.take_block(area_capacity[area], &view->area[area], &view->area_length[area]))
      return why->say("bad %s block (cut short or too long)", area_names[area]);
  if (!reader.take_block(mbc_sram_capacity, &view->sram, &view->sram_length))
    return why->say("bad cartridge RAM block (cut short or too long)");
  if (!reader.take_mapper_block(&view->mapper, &view->mapper_length))
    return why->say("cut short in the mapper block");
  while (reader.rest() > 0) {
    block_tag tag;
    tagged_block taken;
    if (!reader.take_tagged(&tag, &taken))
      return why->say("damaged block after the mapper block (cut short or bad length)");
    if (tag == identity_tag) {
      if (view->identity.body) return why->say("block %s given twice", tag_text(tag).data());
      view->identity = taken;
      continue;
    }
    if (view->find(tag).body) return why->say("block %s given twice", tag_text(tag).data());
    // Blocks of later layouts are kept unread; so many of them is damage.
    if (view->block_count == state_view::most_blocks)
      return why->say("too many blocks after the mapper block");
    view->blocks[view->block_count++] = {tag, taken};
  }
  return true;
}

uint32_t rom_crc() { return emu_rom_crc32(); }

std::array<uint8_t, identity_block_size - tag_size> cartridge_identity() {
  std::array<uint8_t, identity_block_size - tag_size> id{};
  std::memcpy(id.data(), mem_rom + header_title, title_size);
  std::memcpy(id.data() + title_size, mem_rom + header_global_checksum, 2);
  put_le32(id.data() + title_size + 2, rom_crc());
  return id;
}

// "TITLE" (checksum 1234) of an identity block, for messages.
std::array<char, 48> describe_game(const uint8_t* id) {
  std::array<char, title_size + 1> title{};
  for (uint32_t i = 0; i < title_size && id[i]; ++i)
    title[i] = id[i] >= 0x20 && id[i] < 0x7F ? static_cast<char>(id[i]) : '?';
  const uint8_t* sum = id + title_size;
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
// its bank numbers.
bool fits_this_cartridge(const state_view& view, refusal* why) {
  const auto own = cartridge_identity();
  if (view.identity.body) {
    const uint32_t length = view.identity.length;
    if (length != identity_short_size - tag_size && length != identity_block_size - tag_size)
      return why->say("bad identity block (length %u)", length);
    if (std::memcmp(view.identity.body, own.data(), title_size + 2) != 0)
      return why->say("state of %s, not of this game %s",
                      describe_game(view.identity.body).data(), describe_game(own.data()).data());
    if (length == identity_block_size - tag_size) {
      const uint32_t stored = get_le32(view.identity.body + title_size + 2);
      if (stored != rom_crc())
        return why->say("state of another ROM image of %s (CRC-32 %08x, not this one's %08x)",
                        describe_game(own.data()).data(), stored, rom_crc());
    }
  }
  if (view.sram_length != mbc_ram_size)
    return why->say("state holds %u bytes of cartridge RAM, this cartridge has %u",
                    view.sram_length, mbc_ram_size);
  const mbc_params params = stored_params(view);
  if (!mbc_banks_exist(params))
    return why->say("state selects ROM bank %u or RAM bank %u, which this cartridge lacks",
                    params.rom_bank, params.ram_bank);
  return true;
}

// The units' records, each stored as a tagged block of its fields (see state_fields.hpp), in
// this order, and applied in this order after the memory blocks. Each names its tag, its
// unit's four functions, and what a load of a file without the block does (files of the
// first layout rebuild the unit's state from the loaded registers, as those files always did).
// A unit that gains a record adds one here and to unit_records.
template <class State>
uint32_t record_size(void (*fields)(State&, state_fields::sizer&)) {
  State s{};
  state_fields::sizer sizer;
  fields(s, sizer);
  return sizer.size;
}

#define MARVELO_RECORD_FIELDS(State, fields_function)                                      \
  using state = State;                                                                     \
  static void fields(State& s, auto&& visit) { fields_function(s, visit); }                \
  static uint32_t size() {                                                                 \
    static const uint32_t bytes =                                                          \
        record_size<State>([](State& st, state_fields::sizer& z) { fields_function(st, z); }); \
    return bytes;                                                                          \
  }

struct cpu_record {
  MARVELO_RECORD_FIELDS(cpu_state, cpu_state_fields)
  static constexpr block_tag stored_tag = {'M', 'V', 'C', 'P'};
  static void get(state* s) { cpu_get_state(s); }
  static bool check(state* s, const state_view&) { return cpu_check_state(s); }
  static void set(const state& s) { cpu_set_state(s); }
  static void absent() {}  // the 14-byte block holds it
};
struct timer_record {
  MARVELO_RECORD_FIELDS(timer_state, timer_state_fields)
  static constexpr block_tag stored_tag = {'M', 'V', 'T', 'M'};
  static void get(state* s) { timer_get_state(s); }
  static bool check(state* s, const state_view&) { return timer_check_state(s); }
  static void set(const state& s) { timer_set_state(s); }
  static void absent() { timer_restore(); }
};
struct dma_record {
  MARVELO_RECORD_FIELDS(io_dma_state, io_dma_state_fields)
  static constexpr block_tag stored_tag = {'M', 'V', 'D', 'M'};
  static void get(state* s) { io_dma_get_state(s); }
  static bool check(state* s, const state_view&) { return io_dma_check_state(s); }
  static void set(const state& s) { io_dma_set_state(s); }
  // A copy running now must not overwrite the loaded sprite table.
  static void absent() { io_dma_stop(); }
};
struct lcd_record {
  MARVELO_RECORD_FIELDS(lcd_state, lcd_state_fields)
  static constexpr block_tag stored_tag = {'M', 'V', 'L', 'C'};
  static void get(state* s) { lcd_get_state(s); }
  // Checked against the I/O image it comes with, which must hold the LCD's registers.
  static bool check(state* s, const state_view& view) {
    return view.area_length[io_area] == mem_io_size && lcd_check_state(s, view.area[io_area]);
  }
  static void set(const state& s) { lcd_set_state(s); }
  static void absent() { lcd_restore(); }
};
// Without its record the sound unit takes its state from the restored registers, with none of
// the effects a CPU write would have.
struct sound_record {
  MARVELO_RECORD_FIELDS(sound_state, sound_state_fields)
  static constexpr block_tag stored_tag = {'M', 'V', 'S', 'N'};
  static void get(state* s) { sound_get_state(s); }
  static bool check(state* s, const state_view&) { return sound_check_state(s); }
  static void set(const state& s) { sound_set_state(s); }
  static void absent() { sound_restore(); }
};
struct joypad_record {
  MARVELO_RECORD_FIELDS(io_joypad_state, io_joypad_state_fields)
  static constexpr block_tag stored_tag = {'M', 'V', 'J', 'P'};
  static void get(state* s) { io_joypad_get_state(s); }
  static bool check(state* s, const state_view&) { return io_joypad_check_state(s); }
  static void set(const state& s) { io_joypad_set_state(s); }
  static void absent() {}
};
struct mapper_record {
  MARVELO_RECORD_FIELDS(mbc_extras, mbc_state_fields)
  static constexpr block_tag stored_tag = {'M', 'V', 'M', 'B'};
  static void get(state* s) { mbc_get_state(s); }
  static bool check(state* s, const state_view&) { return mbc_check_state(s); }
  static void set(const state& s) { mbc_set_state(s); }
  static void absent() {}
};
struct clock_record {
  MARVELO_RECORD_FIELDS(clock_state, clock_state_fields)
  static constexpr block_tag stored_tag = {'M', 'V', 'C', 'K'};
  static void get(state* s) { clock_get_state(s); }
  static bool check(state* s, const state_view&) { return clock_check_state(s); }
  static void set(const state& s) { clock_set_state(s); }
  static void absent() {}
};
// Last: a load without it matches the loaded video RAM under the loaded LCDC. The copy of the
// selected memory taken at the last match goes with it in a block of its own, as long as the
// ranges the record selects.
constexpr block_tag colour_memory_tag = {'M', 'V', 'C', 'M'};
tagged_block colour_memory;  // of the state being loaded, once checked
struct colour_record {
  MARVELO_RECORD_FIELDS(ColorIt_State, ColorIt_stateFields)
  static constexpr block_tag stored_tag = {'M', 'V', 'C', 'I'};
  static void get(state* s) { ColorIt_getState(s); }
  static bool check(state* s, const state_view& view) {
    colour_memory = view.find(colour_memory_tag);
    return ColorIt_checkState(s) &&
           (!colour_memory.body || colour_memory.length == ColorIt_stateMemoryBytes(*s));
  }
  static void set(const state& s) {
    if (ColorIt_setState(s) && colour_memory.body)
      ColorIt_setMemoryAtMatch(colour_memory.body, colour_memory.length);
  }
  static void absent() { ColorIt_exitingLcdc(mem_vram); }
};
#undef MARVELO_RECORD_FIELDS

// A record as read from a state, or as about to be written.
template <class Record>
struct record_slot {
  bool present = false;
  typename Record::state value{};
};

template <class... Records>
struct record_set {
  std::tuple<record_slot<Records>...> slots;

  void get() {
    (Records::get(&std::get<record_slot<Records>>(slots).value), ...);
  }
  void put(state_writer* writer) {
    (writer->put_record<Records>(std::get<record_slot<Records>>(slots).value), ...);
  }
  // Reads and checks every record the state holds; false with the reason at the first that is
  // of another length or cannot be used.
  bool read(const state_view& view, refusal* why) {
    return (read_one<Records>(view, why) && ...);
  }
  void apply() const { (apply_one<Records>(), ...); }

 private:
  template <class Record>
  bool read_one(const state_view& view, refusal* why) {
    record_slot<Record>& slot = std::get<record_slot<Record>>(slots);
    slot.present = false;
    const tagged_block taken = view.find(Record::stored_tag);
    if (!taken.body) return true;
    const std::array<char, 5> tag = tag_text(Record::stored_tag);
    if (taken.length != Record::size())
      return why->say("bad block %s (length %u, expected %u)", tag.data(),
                      taken.length + tag_size, Record::size() + tag_size);
    Record::fields(slot.value, state_fields::reader{taken.body});
    if (!Record::check(&slot.value, view))
      return why->say("bad block %s (values out of range)", tag.data());
    slot.present = true;
    return true;
  }
  template <class Record>
  void apply_one() const {
    const record_slot<Record>& slot = std::get<record_slot<Record>>(slots);
    if (slot.present)
      Record::set(slot.value);
    else
      Record::absent();
  }
};

using unit_records = record_set<cpu_record, timer_record, dma_record, lcd_record, sound_record,
                                joypad_record, mapper_record, clock_record, colour_record>;
unit_records records;

bool read_records(const state_view& view, unit_records* r, refusal* why) {
  return r->read(view, why);
}

bool sram_would_change(const uint8_t* bytes, uint32_t length) {
  const uint32_t count = std::min(length, mbc_ram_size);
  return count > 0 && std::memcmp(mbc_sram, bytes, count) != 0;
}

// Applies a parsed and checked state: the memory blocks, then each unit's record.
void apply_state(const state_view& view, const unit_records& r) {
  cpu_set_state(view.cpu);
  for (int area = 0; area < io_area; ++area)
    mem_set_data(view.area[area], area, view.area_length[area]);
  mem_set_data(view.area[io_area], io_area, view.area_length[io_area]);
  mem_set_data(view.area[3], 3, view.area_length[3]);

  if (sram_would_change(view.sram, view.sram_length)) save_sram_note_change();
  mbc_set_sram_data(view.sram, view.sram_length);
  mbc_set_params(stored_params(view));

  r.apply();
}

int state_file_name(char* name, int slot) {
  std::array<char, 16> suffix;
  std::snprintf(suffix.data(), suffix.size(), ".st%i", slot);
  return replace_extension(name, emu_file_name, suffix.data());
}

}  // namespace

uint32_t save_state_to_buffer(uint8_t* buffer, uint32_t capacity) {
  if (!mem_rom) return 0;
  state_writer writer(buffer, capacity);
  writer.put_bytes(state_magic.data(), state_magic.size());
  const int cpu_length = cpu_get_state(block.data());
  writer.put_block(block.data(), static_cast<uint32_t>(cpu_length));
  for (int area = 0; area < area_count; ++area) {
    const uint32_t length = mem_get_data(block.data(), area, mbc_sram_capacity);
    writer.put_block(block.data(), length);
  }
  writer.put_block(block.data(), mbc_get_sram_data(block.data(), mbc_sram_capacity));
  const std::array<uint8_t, mapper_block_size> mapper = encode_mapper_block(*mbc_get_params());
  writer.put_block(mapper.data(), mapper_block_size);

  std::array<uint8_t, identity_block_size> identity;
  std::memcpy(identity.data(), identity_tag.data(), tag_size);
  const auto own = cartridge_identity();
  std::memcpy(identity.data() + tag_size, own.data(), own.size());
  writer.put_block(identity.data(), identity_block_size);

  records.get();
  records.put(&writer);
  const uint32_t memory = ColorIt_memoryAtMatch(block.data(), mbc_sram_capacity);
  if (memory == 0 && ColorIt_memRangeCount > 0) return 0;
  std::array<uint8_t, length_field_size + tag_size> head;
  put_le32(head.data(), tag_size + memory);
  std::memcpy(head.data() + length_field_size, colour_memory_tag.data(), tag_size);
  writer.put_bytes(head.data(), head.size());
  writer.put_bytes(block.data(), memory);
  return writer.result();
}

uint32_t save_state_size() { return save_state_to_buffer(state_image.data(), state_capacity); }

namespace {
// Loads a state if it is whole and this cartridge's; otherwise changes nothing and says why in
// one line that starts with what (the file name).
int load_checked(const uint8_t* data, uint32_t size, const char* what, refusal* why) {
  state_view view;
  if (!mem_rom) {
    why->say("no cartridge loaded");
    return 0;
  }
  const bool usable = data && parse_state(data, size, &view, why) &&
                      fits_this_cartridge(view, why) && read_records(view, &records, why);
  if (!usable) {
    std::fprintf(dbg_err(), "%s: %s; not loaded\n", what, why->text.data());
    std::fflush(dbg_err());
    return 0;
  }
  apply_state(view, records);
  return 1;
}
}  // namespace

int load_state_from_buffer(const uint8_t* data, uint32_t size) {
  refusal why;
  return load_checked(data, size, "save state", &why);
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
    set_reason(reason, reason_size, mem_rom ? "state too large" : "no cartridge loaded");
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
    set_reason(reason, reason_size, "no state in this slot");
    return 0;
  }
  const size_t size = std::fread(state_image.data(), 1, state_image.size(), file);
  const bool too_large = size == state_image.size() && std::fgetc(file) != EOF;
  std::fclose(file);
  refusal why;
  if (too_large) {
    why.say("file too large for a save state");
    std::fprintf(dbg_err(), "%s: %s; not loaded\n", name.data(), why.text.data());
    std::fflush(dbg_err());
    set_reason(reason, reason_size, why.text.data());
    return -1;
  }
  const int loaded =
      load_checked(state_image.data(), static_cast<uint32_t>(size), name.data(), &why);
  if (!loaded) set_reason(reason, reason_size, why.text.data());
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
