// The LR35902 interpreter: one switch over the opcode whose cases are instantiated from one
// template per opcode, so every operand and field is resolved at compile time.
#include <algorithm>
#include <bit>

#include "core/clock.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "cpu/cpu.hpp"
#include "cpu/opcodes.hpp"
#include "dbg/dbg.hpp"

namespace {
constexpr uint8_t reg_f = cpu_reg_f;
constexpr uint8_t reg_a = cpu_reg_a;
constexpr uint8_t flag_z = cpu_flag_z;
constexpr uint8_t flag_n = cpu_flag_n;
constexpr uint8_t flag_h = cpu_flag_h;
constexpr uint8_t flag_c = cpu_flag_c;
constexpr unsigned pending_mask = 0x1F;  // IF/IE bits that have an interrupt
constexpr int32_t dispatch_cycles = 5;   // machine cycles
constexpr uint16_t vector_base = 0x0040;

// Pair offsets in cpu_registers for rp (with SP as 3) and rp2 (with AF as 3).
constexpr std::array<uint8_t, 4> pair_offset = {cpu_reg_c, cpu_reg_e, cpu_reg_l, cpu_reg_f};
constexpr unsigned pair_sp_or_af = 3;

enum class shift_kind { rlc, rrc, rl, rr, sla, sra, srl };

[[gnu::always_inline]] inline uint8_t& reg(unsigned index) { return cpu_registers[index]; }
[[gnu::always_inline]] inline uint16_t pair(unsigned offset) {
  return uint16_t(cpu_registers[offset] | cpu_registers[offset + 1] << 8);
}
[[gnu::always_inline]] inline void set_pair(unsigned offset, uint16_t value) {
  cpu_registers[offset] = uint8_t(value);
  cpu_registers[offset + 1] = uint8_t(value >> 8);
}
[[gnu::always_inline]] inline uint16_t hl() { return pair(cpu_reg_l); }
[[gnu::always_inline]] constexpr uint8_t zero_flag(unsigned result) {
  return uint8_t(((result & 0xFF) == 0) << 7);
}
[[gnu::always_inline]] inline uint8_t carry_flag() { return (reg(reg_f) >> 4) & 1; }

// PC is passed by reference so cpu_run_steps can keep it in a local between steps. It is held
// in 32 bits and reduced to 16 on every change, so addressing with it needs no widening.
[[gnu::always_inline]] inline uint8_t cpu_fetch_byte(uint32_t& pc) {
  const uint8_t byte = mem_readb(uint16_t(pc));
  pc = (pc + 1) & 0xFFFF;
  return byte;
}
[[gnu::always_inline]] inline uint16_t cpu_fetch_word(uint32_t& pc) {
  const uint16_t word = mem_readw(uint16_t(pc));
  pc = uint16_t(pc + 2);
  return word;
}

// Data accesses name their machine cycle m (1-based, M1 being the opcode fetch), so an I/O
// register is reached after the clock has run the instruction's m - 1 machine cycles before it.
template <int m>
[[gnu::always_inline]] inline uint8_t read_at(uint16_t address) {
  return mem_readb(address, (m - 1) * 4);
}
template <int m>
[[gnu::always_inline]] inline void write_at(uint16_t address, uint8_t value) {
  mem_writeb(address, value, (m - 1) * 4);
}
// The same within the page at 0xFF00, by the address's low byte. A register that reads as
// stored is read in place while no event or mode end falls due before the access: a V-blank
// wait polling LY costs a few host instructions a read.
template <int m>
[[gnu::always_inline]] inline uint8_t read_high_at(uint8_t index) {
  constexpr int32_t access_cycles = (m - 1) * 4;
  if (index < io_hram) {
    const uint32_t mask = io_in_place_read_masks[index];
    if (mask != io_read_needs_code && clock_read_is_current(access_cycles))
      return uint8_t(mem_io[index] | mask);
  }
  return mem_read_high(index, access_cycles);
}
template <int m>
[[gnu::always_inline]] inline void write_high_at(uint8_t index, uint8_t value) {
  mem_write_high(index, value, (m - 1) * 4);
}

// The high byte goes to SP - 1 in machine cycle m, the low byte to SP - 2 in the next.
template <int m>
[[gnu::always_inline]] inline void push(uint16_t value) {
  write_at<m>(uint16_t(cpu_sp - 1), uint8_t(value >> 8));
  cpu_sp = uint16_t(cpu_sp - 2);
  write_at<m + 1>(cpu_sp, uint8_t(value));
}
// The low byte is read in machine cycle m, the high byte in the next.
template <int m>
[[gnu::always_inline]] inline uint16_t pop() {
  const uint8_t low = read_at<m>(cpu_sp);
  const uint8_t high = read_at<m + 1>(uint16_t(cpu_sp + 1));
  cpu_sp = uint16_t(cpu_sp + 2);
  return uint16_t(low | high << 8);
}

// Operand r; (HL) is read or written in machine cycle m.
template <unsigned r, int m = 2>
[[gnu::always_inline]] inline uint8_t cpu_read_operand() {
  if constexpr (r == cpu_operand_hl)
    return read_at<m>(hl());
  else
    return reg(cpu_operand_byte[r]);
}
template <unsigned r, int m = 2>
[[gnu::always_inline]] inline void cpu_write_operand(uint8_t value) {
  if constexpr (r == cpu_operand_hl)
    write_at<m>(hl(), value);
  else
    reg(cpu_operand_byte[r]) = value;
}

// Condition y: bit 1 picks C (set) or Z (clear); it holds when that flag equals bit 0.
template <unsigned y>
[[gnu::always_inline]] inline bool condition() {
  constexpr unsigned flag_bit = (y & 2) ? 4 : 7;
  return ((reg(reg_f) >> flag_bit) & 1) == (y & 1);
}

// 16-bit pair of rp (SP as 3) or rp2 (AF as 3).
template <unsigned p, bool with_sp>
[[gnu::always_inline]] inline uint16_t read_pair() {
  if constexpr (p == pair_sp_or_af && with_sp)
    return cpu_sp;
  else
    return pair(pair_offset[p]);
}
template <unsigned p, bool with_sp>
[[gnu::always_inline]] inline void write_pair(uint16_t value) {
  if constexpr (p == pair_sp_or_af && with_sp)
    cpu_sp = value;
  else if constexpr (p == pair_sp_or_af)
    set_pair(cpu_reg_f, value & 0xFFF0);  // F has no bits 0-3
  else
    set_pair(pair_offset[p], value);
}

// Flags of an 8-bit addition or subtraction: H and C from the carries out of bits 3 and 7,
// read off the unreduced result.
[[gnu::always_inline]] inline uint8_t arith_flags(unsigned a, unsigned v, unsigned result,
                                                  uint8_t n) {
  return uint8_t(zero_flag(result) | n | ((a ^ v ^ result) & 0x10) << 1 | ((result >> 4) & 0x10));
}

// Z, N and H of an 8-bit increment or decrement by its result: H is the carry into bit 4 of
// an increment (low nibble now 0) or the borrow from it of a decrement (low nibble now F).
constexpr std::array<uint8_t, 256> step_flags(bool decrement) {
  std::array<uint8_t, 256> flags{};
  for (unsigned result = 0; result < 256; ++result)
    flags[result] = uint8_t(zero_flag(result) | (decrement ? flag_n : 0) |
                            ((result & 0x0F) == (decrement ? 0x0Fu : 0u) ? flag_h : 0));
  return flags;
}
constexpr std::array<uint8_t, 256> inc_flags = step_flags(false);
constexpr std::array<uint8_t, 256> dec_flags = step_flags(true);

template <unsigned y>
[[gnu::always_inline]] inline void cpu_alu(uint8_t v) {
  const unsigned a = reg(reg_a);
  if constexpr (y == 0) {  // ADD
    const unsigned result = a + v;
    reg(reg_f) = arith_flags(a, v, result, 0);
    reg(reg_a) = uint8_t(result);
  } else if constexpr (y == 1) {  // ADC
    const unsigned result = a + v + carry_flag();
    reg(reg_f) = arith_flags(a, v, result, 0);
    reg(reg_a) = uint8_t(result);
  } else if constexpr (y == 2 || y == 7) {  // SUB, CP
    const unsigned result = a - v;
    reg(reg_f) = arith_flags(a, v, result, flag_n);
    if constexpr (y == 2) reg(reg_a) = uint8_t(result);
  } else if constexpr (y == 3) {  // SBC
    const unsigned result = a - v - carry_flag();
    reg(reg_f) = arith_flags(a, v, result, flag_n);
    reg(reg_a) = uint8_t(result);
  } else if constexpr (y == 4) {  // AND
    reg(reg_a) = uint8_t(a & v);
    reg(reg_f) = zero_flag(a & v) | flag_h;
  } else if constexpr (y == 5) {  // XOR
    reg(reg_a) = uint8_t(a ^ v);
    reg(reg_f) = zero_flag(a ^ v);
  } else {  // OR
    reg(reg_a) = uint8_t(a | v);
    reg(reg_f) = zero_flag(a | v);
  }
}

template <shift_kind kind>
[[gnu::always_inline]] inline uint8_t shift(unsigned v, uint8_t& carry_out) {
  const unsigned c = carry_flag();
  if constexpr (kind == shift_kind::rlc || kind == shift_kind::rl || kind == shift_kind::sla) {
    carry_out = uint8_t(v >> 7);
    if constexpr (kind == shift_kind::rlc) return uint8_t(v << 1 | v >> 7);
    if constexpr (kind == shift_kind::rl) return uint8_t(v << 1 | c);
    return uint8_t(v << 1);
  } else {
    carry_out = uint8_t(v & 1);
    if constexpr (kind == shift_kind::rrc) return uint8_t(v >> 1 | v << 7);
    if constexpr (kind == shift_kind::rr) return uint8_t(v >> 1 | c << 7);
    if constexpr (kind == shift_kind::sra) return uint8_t(v >> 1 | (v & 0x80));
    return uint8_t(v >> 1);
  }
}

// The CB rotates and shifts of operand r: Z from the result, N = H = 0, C the bit shifted out.
// (HL) is read in machine cycle 3 and written in 4.
template <unsigned r, shift_kind kind>
[[gnu::always_inline]] inline void cpu_shift(bool clear_zero = false) {
  uint8_t carry_out;
  const uint8_t result = shift<kind>(cpu_read_operand<r, 3>(), carry_out);
  cpu_write_operand<r, 4>(result);
  reg(reg_f) = uint8_t((clear_zero ? 0 : zero_flag(result)) | carry_out << 4);
}
template <unsigned r, shift_kind kind>
[[gnu::always_inline]] inline void cpu_shift_left() {
  cpu_shift<r, kind>();
}
template <unsigned r, shift_kind kind>
[[gnu::always_inline]] inline void cpu_shift_right() {
  cpu_shift<r, kind>();
}

// Decimal adjust after a packed-BCD addition (N = 0) or subtraction (N = 1).
[[gnu::always_inline]] inline void daa() {
  unsigned a = reg(reg_a);
  uint8_t f = reg(reg_f);
  if (!(f & flag_n)) {
    if ((f & flag_c) || a > 0x99) {
      a += 0x60;
      f |= flag_c;
    }
    if ((f & flag_h) || (a & 0x0F) > 9) a += 0x06;
  } else {
    if (f & flag_c) a -= 0x60;
    if (f & flag_h) a -= 0x06;
  }
  reg(reg_a) = uint8_t(a);
  reg(reg_f) = uint8_t((f & (flag_n | flag_c)) | zero_flag(a));
}

// SP plus a signed offset; H and C come from adding the offset byte to SP's low byte.
[[gnu::always_inline]] inline uint16_t sp_plus_offset(uint32_t& pc) {
  const unsigned offset = cpu_fetch_byte(pc);
  const unsigned sp = cpu_sp;
  reg(reg_f) =
      uint8_t(((sp & 0x0F) + (offset & 0x0F) > 0x0F) << 5 | ((sp & 0xFF) + offset > 0xFF) << 4);
  return uint16_t(sp + int8_t(offset));
}

[[gnu::noinline, gnu::cold]] int32_t undefined_opcode() {
  const uint16_t address = uint16_t(cpu_pc - 1);
  char text[cpu_text_size];
  int32_t length = 0;
  int32_t cycles = 0;
  cpu_disassemble(address, text, &length, &cycles);
  cpu_print_instruction(address);
  dbg_error("unimplemented!");
  cpu_pc = uint16_t(address + length);
  return 1;
}

template <unsigned t>
[[gnu::always_inline]] inline int32_t exec_cb() {
  constexpr unsigned x = t >> 6, y = (t >> 3) & 7, z = t & 7;
  constexpr int32_t cycles = cpu_cb_cycles[t];
  if constexpr (x == 0) {
    if constexpr (y == 0) cpu_shift_left<z, shift_kind::rlc>();
    if constexpr (y == 1) cpu_shift_right<z, shift_kind::rrc>();
    if constexpr (y == 2) cpu_shift_left<z, shift_kind::rl>();
    if constexpr (y == 3) cpu_shift_right<z, shift_kind::rr>();
    if constexpr (y == 4) cpu_shift_left<z, shift_kind::sla>();
    if constexpr (y == 5) cpu_shift_right<z, shift_kind::sra>();
    if constexpr (y == 6) {  // SWAP
      const uint8_t v = cpu_read_operand<z, 3>();
      const uint8_t result = uint8_t(v >> 4 | v << 4);
      cpu_write_operand<z, 4>(result);
      reg(reg_f) = zero_flag(result);
    }
    if constexpr (y == 7) cpu_shift_right<z, shift_kind::srl>();
  } else if constexpr (x == 1) {  // BIT
    const uint8_t v = cpu_read_operand<z, 3>();
    reg(reg_f) = uint8_t((reg(reg_f) & flag_c) | flag_h | (((v >> y) & 1) ^ 1) << 7);
  } else if constexpr (x == 2) {  // RES
    cpu_write_operand<z, 4>(uint8_t(cpu_read_operand<z, 3>() & ~(1u << y)));
  } else {  // SET
    cpu_write_operand<z, 4>(uint8_t(cpu_read_operand<z, 3>() | 1u << y));
  }
  return cycles;
}

// clang-format off
#define MARVELO_CASE4(base, fn, ...)                \
  case base: return fn<base>(__VA_ARGS__);         \
  case base + 1: return fn<base + 1>(__VA_ARGS__); \
  case base + 2: return fn<base + 2>(__VA_ARGS__); \
  case base + 3: return fn<base + 3>(__VA_ARGS__);
#define MARVELO_CASE16(base, fn, ...)                          \
  MARVELO_CASE4(base, fn, __VA_ARGS__) MARVELO_CASE4(base + 4, fn, __VA_ARGS__)     \
  MARVELO_CASE4(base + 8, fn, __VA_ARGS__) MARVELO_CASE4(base + 12, fn, __VA_ARGS__)
#define MARVELO_CASE256(fn, ...)                                                \
  MARVELO_CASE16(0x00, fn, __VA_ARGS__) MARVELO_CASE16(0x10, fn, __VA_ARGS__) MARVELO_CASE16(0x20, fn, __VA_ARGS__) \
  MARVELO_CASE16(0x30, fn, __VA_ARGS__) MARVELO_CASE16(0x40, fn, __VA_ARGS__) MARVELO_CASE16(0x50, fn, __VA_ARGS__) \
  MARVELO_CASE16(0x60, fn, __VA_ARGS__) MARVELO_CASE16(0x70, fn, __VA_ARGS__) MARVELO_CASE16(0x80, fn, __VA_ARGS__) \
  MARVELO_CASE16(0x90, fn, __VA_ARGS__) MARVELO_CASE16(0xA0, fn, __VA_ARGS__) MARVELO_CASE16(0xB0, fn, __VA_ARGS__) \
  MARVELO_CASE16(0xC0, fn, __VA_ARGS__) MARVELO_CASE16(0xD0, fn, __VA_ARGS__) MARVELO_CASE16(0xE0, fn, __VA_ARGS__) \
  MARVELO_CASE16(0xF0, fn, __VA_ARGS__)
// clang-format on

int32_t exec_cb_prefix(uint8_t opcode) {
  switch (opcode) { MARVELO_CASE256(exec_cb) }
  return 0;  // every byte value has a case above
}

template <unsigned op>
[[gnu::always_inline]] inline int32_t exec(uint32_t& pc) {
  constexpr unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  constexpr int32_t cycles = cpu_opcode_cycles[op];
  constexpr int32_t taken_cycles = cycles + cpu_opcode_taken_cycles[op];

  // Irregular opcodes first.
  if constexpr (op == 0x00) {  // NOP
  } else if constexpr (op == 0x08) {
    const uint16_t address = cpu_fetch_word(pc);
    write_at<4>(address, uint8_t(cpu_sp));
    write_at<5>(uint16_t(address + 1), uint8_t(cpu_sp >> 8));
  } else if constexpr (op == 0x10 || op == 0xD3 || op == 0xDB || op == 0xDD || op == 0xE3 ||
                       op == 0xEB || op == 0xED || op == 0xFD) {
    cpu_pc = uint16_t(pc);
    const int32_t undefined_cycles = undefined_opcode();
    pc = cpu_pc;
    return undefined_cycles;
  } else if constexpr (op == 0x18) {
    const int8_t offset = int8_t(cpu_fetch_byte(pc));
    pc = uint16_t(pc + offset);
  } else if constexpr (op == 0x02 || op == 0x12) {
    write_at<2>(pair(pair_offset[p]), reg(reg_a));
  } else if constexpr (op == 0x0A || op == 0x1A) {
    reg(reg_a) = read_at<2>(pair(pair_offset[p]));
  } else if constexpr (op == 0x22 || op == 0x32 || op == 0x2A || op == 0x3A) {
    const uint16_t address = hl();
    set_pair(cpu_reg_l, uint16_t(op == 0x22 || op == 0x2A ? address + 1 : address - 1));
    if constexpr (q == 0)
      write_at<2>(address, reg(reg_a));
    else
      reg(reg_a) = read_at<2>(address);
  } else if constexpr (op == 0x07) {
    cpu_shift<7, shift_kind::rlc>(true);
  } else if constexpr (op == 0x0F) {
    cpu_shift<7, shift_kind::rrc>(true);
  } else if constexpr (op == 0x17) {
    cpu_shift<7, shift_kind::rl>(true);
  } else if constexpr (op == 0x1F) {
    cpu_shift<7, shift_kind::rr>(true);
  } else if constexpr (op == 0x27) {
    daa();
  } else if constexpr (op == 0x2F) {  // CPL
    reg(reg_a) = uint8_t(~reg(reg_a));
    reg(reg_f) |= flag_n | flag_h;
  } else if constexpr (op == 0x37) {  // SCF
    reg(reg_f) = uint8_t((reg(reg_f) & flag_z) | flag_c);
  } else if constexpr (op == 0x3F) {  // CCF
    reg(reg_f) = uint8_t((reg(reg_f) & (flag_z | flag_c)) ^ flag_c);
  } else if constexpr (op == 0x76) {
    // With IME clear and an interrupt already pending the CPU does not halt, and reads the
    // next opcode without moving PC past it.
    if (!cpu_ime && (mem_io[io_if] & mem_io[io_ie] & pending_mask)) [[unlikely]]
      cpu_halt_bug = 1;
    else
      cpu_halted = 1;
  } else if constexpr (op == 0xC3) {
    pc = cpu_fetch_word(pc);
  } else if constexpr (op == 0xC9) {
    pc = pop<2>();
  } else if constexpr (op == 0xD9) {
    cpu_ime = 1;
    pc = pop<2>();
  } else if constexpr (op == 0xCB) {
    return exec_cb_prefix(cpu_fetch_byte(pc));
  } else if constexpr (op == 0xCD) {
    const uint16_t target = cpu_fetch_word(pc);
    push<5>(uint16_t(pc));
    pc = target;
  } else if constexpr (op == 0xE0) {
    write_high_at<3>(cpu_fetch_byte(pc), reg(reg_a));
  } else if constexpr (op == 0xF0) {
    reg(reg_a) = read_high_at<3>(cpu_fetch_byte(pc));
  } else if constexpr (op == 0xE2) {
    write_high_at<2>(reg(cpu_reg_c), reg(reg_a));
  } else if constexpr (op == 0xF2) {
    reg(reg_a) = read_high_at<2>(reg(cpu_reg_c));
  } else if constexpr (op == 0xEA) {
    write_at<4>(cpu_fetch_word(pc), reg(reg_a));
  } else if constexpr (op == 0xFA) {
    reg(reg_a) = read_at<4>(cpu_fetch_word(pc));
  } else if constexpr (op == 0xE8) {
    cpu_sp = sp_plus_offset(pc);
  } else if constexpr (op == 0xF8) {
    set_pair(cpu_reg_l, sp_plus_offset(pc));
  } else if constexpr (op == 0xE9) {
    pc = hl();
  } else if constexpr (op == 0xF9) {
    cpu_sp = hl();
  } else if constexpr (op == 0xF3) {
    cpu_ime = 0;
  } else if constexpr (op == 0xFB) {  // IME is set after the next instruction
    cpu_ei_pending = uint8_t(cpu_ime ^ 1);

    // The groups decoded from the fields.
  } else if constexpr (x == 0 && z == 0) {  // JR cc,e
    const int8_t offset = int8_t(cpu_fetch_byte(pc));
    if (!condition<y>()) return cycles;
    pc = uint16_t(pc + offset);
    return taken_cycles;
  } else if constexpr (x == 0 && z == 1 && q == 0) {
    write_pair<p, true>(cpu_fetch_word(pc));
  } else if constexpr (x == 0 && z == 1) {  // ADD HL,rp
    const unsigned a = hl(), v = read_pair<p, true>();
    const unsigned result = a + v;
    reg(reg_f) = uint8_t((reg(reg_f) & flag_z) | ((a & 0x0FFF) + (v & 0x0FFF) > 0x0FFF) << 5 |
                         (result >> 16) << 4);
    set_pair(cpu_reg_l, uint16_t(result));
  } else if constexpr (x == 0 && z == 3) {
    write_pair<p, true>(uint16_t(read_pair<p, true>() + (q == 0 ? 1 : -1)));
  } else if constexpr (x == 0 && z == 4) {  // INC r
    const uint8_t result = uint8_t(cpu_read_operand<y>() + 1);
    cpu_write_operand<y, 3>(result);
    reg(reg_f) = uint8_t((reg(reg_f) & flag_c) | inc_flags[result]);
  } else if constexpr (x == 0 && z == 5) {  // DEC r
    const uint8_t result = uint8_t(cpu_read_operand<y>() - 1);
    cpu_write_operand<y, 3>(result);
    reg(reg_f) = uint8_t((reg(reg_f) & flag_c) | dec_flags[result]);
  } else if constexpr (x == 0 && z == 6) {
    cpu_write_operand<y, 3>(cpu_fetch_byte(pc));
  } else if constexpr (x == 1) {
    cpu_write_operand<y>(cpu_read_operand<z>());
  } else if constexpr (x == 2) {
    cpu_alu<y>(cpu_read_operand<z>());
  } else if constexpr (z == 0) {  // RET cc
    if (!condition<y>()) return cycles;
    pc = pop<3>();
    return taken_cycles;
  } else if constexpr (z == 1) {
    write_pair<p, false>(pop<2>());
  } else if constexpr (z == 2) {  // JP cc,nn
    const uint16_t target = cpu_fetch_word(pc);
    if (!condition<y>()) return cycles;
    pc = target;
    return taken_cycles;
  } else if constexpr (z == 4) {  // CALL cc,nn; 0xE4-0xFC use the conditions of y - 4
    const uint16_t target = cpu_fetch_word(pc);
    if (!condition<y>()) return cycles;
    push<5>(uint16_t(pc));
    pc = target;
    return taken_cycles;
  } else if constexpr (z == 5) {
    push<3>(read_pair<p, false>());
  } else if constexpr (z == 6) {
    cpu_alu<y>(cpu_fetch_byte(pc));
  } else if constexpr (z == 7) {  // RST
    push<3>(uint16_t(pc));
    pc = uint16_t(8 * y);
  } else {
    static_assert(op == 0x100, "opcode without a case");
  }
  return cycles;
}

// A wait on a byte that only events change: LDH A,(n), then CP d8, AND d8, AND A or OR A, then
// a conditional JR back to the LDH, taken. The round after the one just run reads the same
// byte while no event falls due and, for an I/O register that reads as stored, no LCD mode end
// either; if that round gives back A and F as they stand, so does every round until then, and
// those rounds change nothing but the time. budget is the step loop's, pc the LDH's address
// after the jump; returns the budget less the cycles of the rounds that can be run at once.
int32_t skip_poll_rounds(uint32_t pc, int32_t budget) {
  // LDH 12 clock cycles with its read 8 in, the test 8 or 4, the jump taken 12. The budget
  // stays at 0 or more over the rounds: no event falls due in them.
  constexpr int32_t read_cycles = 8, long_round_cycles = 32, short_round_cycles = 28;
  constexpr uint32_t poll_bytes = 6;
  if (budget < short_round_cycles) return budget;
  // Polls whose six bytes lie in one mapped page, read through it at once.
  const uintptr_t page = mem_read_pages[pc >> 12];
  if (!page || (pc & (mem_page_size - 1)) > mem_page_size - poll_bytes) return budget;
  const uint8_t* const code = reinterpret_cast<const uint8_t*>(page + pc);
  if (code[0] != 0xF0) return budget;
  const uint8_t index = code[1];
  uint8_t value = mem_io[index];
  int32_t first_rounds_cycles = budget;  // the rounds may start while this is 0 or more
  if (index < io_hram) {
    const uint32_t mask = io_in_place_read_masks[index];
    if (mask == io_read_needs_code) return budget;
    value = uint8_t(value | mask);
    // A round's read sees no mode end while clock_read_is_current holds for it.
    first_rounds_cycles = budget - clock_read_limit - read_cycles;
    if (first_rounds_cycles < 0) return budget;
  }
  const uint8_t test = code[2], operand = code[3];
  const bool two_bytes = test == 0xFE || test == 0xE6;
  if (!two_bytes && test != 0xA7 && test != 0xB7) return budget;
  if (code[two_bytes ? 5 : 4] != uint8_t(two_bytes ? -6 : -5)) return budget;
  const int32_t round_cycles = two_bytes ? long_round_cycles : short_round_cycles;
  // Divided by constants: a division by round_cycles would not be.
  const int32_t rounds =
      two_bytes ? std::min(budget / long_round_cycles, first_rounds_cycles / long_round_cycles + 1)
                : std::min(budget / short_round_cycles,
                           first_rounds_cycles / short_round_cycles + 1);
  if (rounds <= 0) return budget;
  const uint8_t a = reg(reg_a), f = reg(reg_f);
  reg(reg_a) = value;
  if (test == 0xFE)
    cpu_alu<7>(operand);
  else if (test == 0xE6)
    cpu_alu<4>(operand);
  else if (test == 0xA7)
    cpu_alu<4>(value);
  else
    cpu_alu<6>(value);
  const bool unchanged = reg(reg_a) == a && reg(reg_f) == f;
  reg(reg_a) = a;
  reg(reg_f) = f;
  return unchanged ? budget - rounds * round_cycles : budget;
}

[[gnu::always_inline]] inline int32_t execute(uint8_t opcode, uint32_t& pc) {
  switch (opcode) { MARVELO_CASE256(exec, pc) }
  return 0;  // every opcode has a case above
}

// Takes the lowest pending interrupt: clears its IF bit, disables interrupts and calls its
// vector.
[[gnu::always_inline]] inline void dispatch(unsigned pending) {
  const unsigned interrupt = unsigned(std::countr_zero(pending));
  mem_io[io_if] = uint8_t(mem_io[io_if] & ~(1u << interrupt));
  cpu_ime = 0;
  push<3>(cpu_pc);
  cpu_pc = uint16_t(vector_base + 8 * interrupt);
}
[[gnu::noinline, gnu::cold]] int32_t interrupt_step(unsigned pending);

// True when an opcode can change IME, IF or IE other than through an I/O access: it writes
// memory (high RAM includes IE), sets IME, or is CB-prefixed or undefined. Reads and the other
// opcodes cannot, so after them the loop skips the pending-interrupt check, which found
// nothing the step before. Events, including those an I/O access brings forward, run the check
// again.
constexpr bool may_change_interrupts(unsigned op) {
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (op == 0x08 || op == 0x10 || op == 0xE0 || op == 0xE2 || op == 0xEA || op == 0xD9 ||
      op == 0xCD)
    return true;
  if (x == 0) return (z == 2 && (y & 1) == 0) || (y == 6 && (z == 4 || z == 5 || z == 6));
  if (x == 1) return y == 6;  // LD (HL),r and HALT
  if (x == 2) return false;
  if (z == 3) return op != 0xC3 && op != 0xF3;  // CB, EI, undefined; not JP or DI
  return z == 4 || z == 5 || z == 7;            // CALL, PUSH, RST
}

constexpr unsigned q_bit(unsigned op) { return (op >> 3) & 1; }
constexpr unsigned p_bits(unsigned op) { return (op >> 4) & 3; }

// True when an opcode reads or writes data memory, which may be an I/O register whose access
// syncs the clock in the middle of the instruction; the loop's budget must then be in
// clock_budget.
constexpr bool may_access_io(unsigned op) {
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (x == 0) return op == 0x08 || (z == 2) || (y == 6 && (z == 4 || z == 5 || z == 6));
  if (x == 1) return y == 6 || z == 6;
  if (x == 2) return z == 6;
  if (z == 0) return y < 4 || op == 0xE0 || op == 0xF0;                     // RET cc, LDH
  if (z == 1) return !(q_bit(op) && (p_bits(op) == 2 || p_bits(op) == 3));  // POP, RET, RETI
  if (z == 2) return op == 0xE2 || op == 0xEA || op == 0xF2 || op == 0xFA;
  if (z == 3) return op == 0xCB;
  return z == 4 || z == 5 || z == 7;  // CALL, PUSH, RST
}

// The same for the CB-prefixed opcodes: only those on (HL) access memory, and BIT only reads it.
constexpr bool cb_may_access_io(unsigned t) { return (t & 7) == cpu_operand_hl; }
constexpr bool cb_may_change_interrupts(unsigned t) { return cb_may_access_io(t) && (t >> 6) != 1; }

// JR NZ, JR Z, JR NC, JR C: the jumps that end a poll.
constexpr bool is_conditional_jr(unsigned op) { return (op & 0xE7) == 0x20; }
#undef MARVELO_CASE256
#undef MARVELO_CASE16
#undef MARVELO_CASE4
}  // namespace

// Threaded dispatch: every opcode's code ends in its own jump to the next opcode, so each jump
// is predicted from the opcode before it.
// clang-format off
#define MARVELO_OPS16(high, X)                                                 \
  X(high##0) X(high##1) X(high##2) X(high##3) X(high##4) X(high##5) X(high##6) \
  X(high##7) X(high##8) X(high##9) X(high##A) X(high##B) X(high##C) X(high##D) \
  X(high##E) X(high##F)
#define MARVELO_OPS256(X)                                                          \
  MARVELO_OPS16(0x0, X) MARVELO_OPS16(0x1, X) MARVELO_OPS16(0x2, X) MARVELO_OPS16(0x3, X) \
  MARVELO_OPS16(0x4, X) MARVELO_OPS16(0x5, X) MARVELO_OPS16(0x6, X) MARVELO_OPS16(0x7, X) \
  MARVELO_OPS16(0x8, X) MARVELO_OPS16(0x9, X) MARVELO_OPS16(0xA, X) MARVELO_OPS16(0xB, X) \
  MARVELO_OPS16(0xC, X) MARVELO_OPS16(0xD, X) MARVELO_OPS16(0xE, X) MARVELO_OPS16(0xF, X)
#define MARVELO_LABEL(op) &&op_##op,
#define MARVELO_CB_LABEL(t) &&cb_##t,
#define MARVELO_FETCH_NEXT() goto* labels[cpu_fetch_byte(pc)]
#define MARVELO_NEXT()                                                      \
  do {                                                                      \
    if (cpu_ime && (mem_io[io_if] & mem_io[io_ie] & pending_mask)) [[unlikely]] \
      goto single;                                                          \
    MARVELO_FETCH_NEXT();                                                   \
  } while (0)
// Runs one opcode's template and takes its clock cycles off the budget.
#define MARVELO_STEP(exec_call, reaches_io, changes_interrupts) \
  if constexpr (reaches_io || changes_interrupts) {     \
    clock_budget = budget + 1;                          \
    const int32_t clock_cycles = exec_call * 4;         \
    budget = clock_budget - 1 - clock_cycles;           \
  } else {                                              \
    budget -= exec_call * 4;                            \
  }                                                     \
  if (budget < 0) [[unlikely]]                          \
    goto events;
// The CB prefix jumps on through a second table, one entry per CB-prefixed opcode.
#define MARVELO_BODY(op)                                \
  op_##op:                                              \
  if constexpr (op == 0xCB) {                           \
    goto* cb_labels[cpu_fetch_byte(pc)];                \
  } else {                                              \
    [[maybe_unused]] const uint32_t operand_pc = pc;    \
    MARVELO_STEP(exec<op>(pc), may_access_io(op), may_change_interrupts(op)) \
    if (op == 0x76) {                                   \
      if (cpu_halt_bug) goto single;                    \
      goto leave;                                       \
    }                                                   \
    if (op == 0xFB && cpu_ei_pending) goto single;      \
    if constexpr (is_conditional_jr(op))                \
      if (operand_pc - pc - 4 <= 1) /* taken, 5 or 6 bytes back */ \
        budget = skip_poll_rounds(pc, budget);          \
    if constexpr (may_change_interrupts(op))            \
      MARVELO_NEXT();                                   \
    else                                                \
      MARVELO_FETCH_NEXT();                             \
  }
#define MARVELO_CB_BODY(t)                              \
  cb_##t:                                               \
  MARVELO_STEP(exec_cb<t>(), cb_may_access_io(t), cb_may_change_interrupts(t)) \
  if constexpr (cb_may_change_interrupts(t))            \
    MARVELO_NEXT();                                     \
  else                                                  \
    MARVELO_FETCH_NEXT();
// clang-format on

void cpu_run_steps() {
  static const void* const labels[256] = {MARVELO_OPS256(MARVELO_LABEL)};
  static const void* const cb_labels[256] = {MARVELO_OPS256(MARVELO_CB_LABEL)};
  // PC and the clock budget live in registers here. PC is written back before the interrupt
  // step and on leaving; the budget also before every opcode that can reach the I/O page,
  // whose access syncs the clock from it. The local budget is one less than clock_budget, so
  // an event falls due when it goes negative: the sign the subtraction itself sets.
  int32_t budget = clock_budget - 1;
  uint32_t pc = cpu_pc;
  if (cpu_ei_pending | cpu_halt_bug) [[unlikely]]
    goto single;
  MARVELO_NEXT();
single:
  // One step through cpu_exec_instruction: an interrupt dispatch, the instruction after EI,
  // whose own step takes no interrupt, or the one after a HALT that did not halt, whose opcode
  // is read twice. It may end in HALT, at the vector, after leaving HALT or on another EI.
  cpu_pc = uint16_t(pc);
  clock_budget = budget + 1;
  {
    const int32_t clock_cycles = cpu_exec_instruction() * 4;
    clock_budget -= clock_cycles;
  }
  if ((clock_budget <= 0 && clock_sync()) || cpu_halted) {
    pc = cpu_pc;
    budget = clock_budget - 1;
    goto leave;
  }
  pc = cpu_pc;
  budget = clock_budget - 1;
  if (cpu_ei_pending | cpu_halt_bug) goto single;
  MARVELO_NEXT();
events:
  // Only HALT sets cpu_halted inside the loop; a quit signal also ends the steps here.
  clock_budget = budget + 1;
  if (clock_sync() || cpu_halted || emu_quit_requested) {
    budget = clock_budget - 1;
    goto leave;
  }
  budget = clock_budget - 1;
  if (cpu_ei_pending | cpu_halt_bug) goto single;
  MARVELO_NEXT();
  MARVELO_OPS256(MARVELO_BODY)
  MARVELO_OPS256(MARVELO_CB_BODY)
leave:
  cpu_pc = uint16_t(pc);
  clock_budget = budget + 1;
}

#undef MARVELO_CB_BODY
#undef MARVELO_BODY
#undef MARVELO_STEP
#undef MARVELO_NEXT
#undef MARVELO_FETCH_NEXT
#undef MARVELO_CB_LABEL
#undef MARVELO_LABEL
#undef MARVELO_OPS256
#undef MARVELO_OPS16

int32_t cpu_exec_instruction() {
  const unsigned pending = mem_io[io_if] & mem_io[io_ie] & pending_mask;
  if ((cpu_ime | cpu_halted) && pending) [[unlikely]]
    return interrupt_step(pending);
  if (cpu_halted) return 1;
  uint32_t pc = cpu_pc;
  uint8_t opcode;
  if (cpu_ei_pending | cpu_halt_bug) [[unlikely]] {
    // The step after EI: IME is set, but only the interrupt check of the next step sees it.
    cpu_ime |= cpu_ei_pending;
    cpu_ei_pending = 0;
    // After a HALT that did not halt the opcode is read and PC stays on it.
    opcode = cpu_halt_bug ? mem_readb(uint16_t(pc)) : cpu_fetch_byte(pc);
    cpu_halt_bug = 0;
  } else {
    opcode = cpu_fetch_byte(pc);
  }
  const int32_t cycles = execute(opcode, pc);
  cpu_pc = uint16_t(pc);
  return cycles;
}

namespace {
// A pending interrupt ends HALT even with interrupts disabled; it is only taken with IME. The
// step then goes on with the instruction after HALT, or is the dispatch alone.
int32_t interrupt_step(unsigned pending) {
  cpu_halted = 0;
  if (!cpu_ime) return cpu_exec_instruction();
  dispatch(pending);
  return dispatch_cycles;
}
}  // namespace
