// Disassembler for trace lines: text in this system's own lower-case syntax, with the length and
// cycles from the opcode grids.
#include <cstdio>
#include <cstring>

#include "core/mem.hpp"
#include "cpu/cpu.hpp"
#include "cpu/opcodes.hpp"
#include "dbg/dbg.hpp"

namespace {
using name_list = std::array<const char*, 8>;
// Indexed by an opcode's three-bit operand field; 6 is the byte in memory at HL.
constexpr name_list r_names = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
constexpr std::array<const char*, 4> rp_names = {"bc", "de", "hl", "sp"};
// Differs from rp_names only at index 3: PUSH and POP use AF where loads and 16-bit arithmetic use
// SP.
constexpr std::array<const char*, 4> rp2_names = {"bc", "de", "hl", "af"};
constexpr std::array<const char*, 4> cc_names = {"nz", "z", "nc", "c"};
// The first four carry the accumulator and its comma, so one format serves all eight: 0x80 gives
// add a, b and 0xA0 gives and b.
constexpr name_list alu_names = {"add a,", "adc a,", "sub a,", "sbc a,", "and", "xor", "or", "cp"};
constexpr name_list shift_names = {"rlc", "rrc", "rl", "rr", "sla", "sra", "swap", "srl"};
// Indexed by the top two bits of a CB opcode; entry 0 stays empty because those opcodes take their
// names from shift_names.
constexpr std::array<const char*, 4> bit_op_names = {"", "bit", "res", "set"};
constexpr const char* unknown_text = "<unk-inst>";
constexpr int trace_text_width = 16;
constexpr int trace_byte_slots = 3;
constexpr int highlight_color = 12;
constexpr int normal_color = 7;

struct fixed_text {
  uint8_t opcode;
  const char* text;
};
// Opcodes without operands whose text stands alone.
constexpr std::array<fixed_text, 25> fixed_texts = {{
    {0x00, "nop"},         {0x02, "ld (bc), a"},
    {0x07, "rlca"},        {0x0A, "ld a, (bc)"},
    {0x0F, "rrca"},        {0x10, "stop"},
    {0x12, "ld (de), a"},  {0x17, "rla"},
    {0x1A, "ld a, (de)"},  {0x1F, "rra"},
    {0x22, "ld (hl+), a"}, {0x27, "daa"},
    {0x2A, "ld a, (hl+)"}, {0x2F, "cpl"},
    {0x32, "ld (hl-), a"}, {0x37, "scf"},
    {0x3A, "ld a, (hl-)"}, {0x3F, "ccf"},
    {0x76, "halt"},        {0xC9, "ret"},
    {0xD9, "reti"},        {0xE2, "ld ($ff00 + c), a"},
    {0xE9, "jp hl"},       {0xF2, "ld a, ($ff00 + c)"},
    {0xF3, "di"},
}};

// Returns null when the text depends on operands, which sends disassemble_text on to decode the
// opcode.
const char* fixed_text_of(uint8_t opcode) {
  for (const fixed_text& entry : fixed_texts)
    if (entry.opcode == opcode) return entry.text;
  if (opcode == 0xF9) return "ld sp, hl";
  if (opcode == 0xFB) return "ei";
  return nullptr;
}

// Writes the text of the CB-prefixed instruction t; returns its machine cycles.
int32_t disassemble_cb(uint8_t t, char* text) {
  // For example 0x7C is 01 111 100 in binary, so x = 1, y = 7, z = 4 and the text is bit 7, h.
  const unsigned x = t >> 6, y = (t >> 3) & 7, z = t & 7;
  if (x == 0)
    std::snprintf(text, cpu_text_size, "%s %s", shift_names[y], r_names[z]);
  else
    std::snprintf(text, cpu_text_size, "%s %u, %s", bit_op_names[x], y, r_names[z]);
  return cpu_cb_cycles[t];
}

// Writes the text of the opcode at address; leaves the unknown text for missing opcodes.
void disassemble_text(uint16_t address, uint8_t opcode, char* text) {
  // p and q split y into a pair index and a variant bit: 0x21 has p = 2, q = 0 and loads HL, while
  // 0x29 has p = 2, q = 1 and adds HL to HL.
  const unsigned x = opcode >> 6, y = (opcode >> 3) & 7, z = opcode & 7, p = y >> 1, q = y & 1;
  const uint8_t n = mem_readb(uint16_t(address + 1));
  const int offset = int8_t(n);
  // Relative jumps count from the next instruction, two bytes on, and wrap at 16 bits: at 0x0150
  // the offset byte 0xFE is -2, so the target is 0x0150 itself.
  const unsigned target = uint16_t(address + 2 + offset);
  const unsigned nn = cpu_opcode_length[opcode] == 3 ? mem_readw(uint16_t(address + 1)) : 0;
  // Cuts the text at cpu_text_size, so the caller's buffer must be at least that long.
  auto put = [text](const char* format, auto... args) {
    std::snprintf(text, cpu_text_size, format, args...);
  };

  // Has to come before the field decoding, which would turn 0x76, halt, into ld (hl), (hl).
  if (const char* fixed = fixed_text_of(opcode)) {
    put("%s", fixed);
    return;
  }
  // None of these opcodes fits a group below; without its case it would keep the unknown text.
  switch (opcode) {
    case 0x08:
      return put("ld ($%04x), sp", nn);
    case 0x18:
      return put("jr $%04x", target);
    case 0xC3:
      return put("jp $%04x", nn);
    case 0xCD:
      return put("call $%04x", nn);
    case 0xE0:
      return put("ld ($ff%02x), a", unsigned(n));
    case 0xE8:
      return put("add sp, %i", offset);
    case 0xEA:
      return put("ld ($%04x), a", nn);
    case 0xF0:
      return put("ld a, ($ff%02x)", unsigned(n));
    case 0xF8:
      return put("ld hl, sp + %i", offset);
    case 0xFA:
      return put("ld a, ($%04x)", nn);
    default:
      break;
  }
  if (x == 0) {
    // Conditional jumps have y from 4 to 7, so 0x20 with y = 4 takes the first condition, nz.
    if (z == 0 && y >= 4) return put("jr %s, $%04x", cc_names[y - 4], target);
    if (z == 1 && q == 0) return put("ld %s, $%04x", rp_names[p], nn);
    if (z == 1) return put("add hl, %s", rp_names[p]);
    if (z == 3) return put("%s %s", q == 0 ? "inc" : "dec", rp_names[p]);
    if (z == 4 || z == 5) return put("%s %s", z == 4 ? "inc" : "dec", r_names[y]);
    if (z == 6) return put("ld %s, $%02x", r_names[y], unsigned(n));
  } else if (x == 1) {
    return put("ld %s, %s", r_names[y], r_names[z]);
  } else if (x == 2) {
    return put("%s %s", alu_names[y], r_names[z]);
  } else {
    if (z == 0 && y < 4) return put("ret %s", cc_names[y]);
    if (z == 1 && q == 0) return put("pop %s", rp2_names[p]);
    if (z == 2 && y < 4) return put("jp %s, $%04x", cc_names[y], nn);
    // Masking y keeps the index within the four conditions and agrees with the interpreter, which
    // runs 0xE4 to 0xFC with the conditions of y - 4.
    if (z == 4) return put("call %s, $%04x", cc_names[y & 3], nn);
    if (z == 5 && q == 0) return put("push %s", rp2_names[p]);
    if (z == 6) return put("%s $%02x", alu_names[y], unsigned(n));
    // y is the vector number, eight bytes apart: 0xEF has y = 5 and gives rst $28.
    if (z == 7) return put("rst $%02x", 8 * y);
  }
}
}  // namespace

void cpu_disassemble(uint16_t address, char* text, int32_t* length, int32_t* cycles) {
  // Written first so that it remains when the opcode has length 0 or no branch decodes it.
  std::snprintf(text, cpu_text_size, "%s", unknown_text);
  const uint8_t opcode = mem_readb(address);
  *length = cpu_opcode_length[opcode];
  *cycles = cpu_opcode_cycles[opcode] + cpu_opcode_taken_cycles[opcode];
  if (*length == 0) return;
  // The cycle count set above belongs to the prefix byte's entry, so the CB table's count replaces
  // it.
  if (opcode == 0xCB)
    *cycles = disassemble_cb(mem_readb(uint16_t(address + 1)), text);
  else
    disassemble_text(address, opcode, text);
}

void cpu_print_instruction(uint16_t address) {
  char text[cpu_text_size];
  int32_t length = 0;
  int32_t cycles = 0;
  cpu_disassemble(address, text, &length, &cycles);
  FILE* out = dbg_out();
  std::fprintf(out, "%04x   ", unsigned(address));
  // A missing opcode has length 0, but its own byte is still printed.
  const int32_t shown_bytes = length == 0 ? 1 : length;
  // Unused slots print two blanks, so the text starts in the same column for every length.
  for (int i = 0; i < trace_byte_slots; ++i) {
    if (i < shown_bytes)
      std::fprintf(out, "%02x", unsigned(mem_readb(uint16_t(address + i))));
    else
      std::fputs("  ", out);
  }
  if (length != 0) {
    // Pads the text to 16 columns before the cycles: nop gets 13 blanks. Longer texts are held at
    // 0, because printf takes a negative width as left alignment with its absolute value.
    const int padding = trace_text_width - int(std::strlen(text));
    // The table counts machine cycles; the trace shows clock cycles, four to each.
    std::fprintf(out, "  %s%*s%i\n", text, padding > 0 ? padding : 0, "", int(cycles * 4));
  } else {
    set_text_color(highlight_color);
    std::fprintf(out, "  %s", text);
    // Set back before the newline, so the highlight covers the text alone.
    set_text_color(normal_color);
    std::fputc('\n', out);
  }
}
