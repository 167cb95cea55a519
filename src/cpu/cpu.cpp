/*
 * Holds the CPU's registers and step flags as globals, gives them their starting values and copies
 * them to and from two save forms. The 14-byte record has no bytes of its own for the EI delay and
 * the HALT bug, so they are folded into its IME and halted bytes; cpu_state gives each a field.
 * cpu_set_state copies a cpu_state as it stands, so cpu_check_state has to normalize it first.
 */
#include "cpu/cpu.hpp"

#include "core/io.hpp"
#include "core/mem.hpp"

uint8_t cpu_registers[8];
uint16_t cpu_pc;
uint16_t cpu_sp;
uint8_t cpu_ime;
uint8_t cpu_halted;
uint8_t cpu_ei_pending;
uint8_t cpu_halt_bug;

namespace {
enum record_offset : int { record_sp = 8, record_pc = 10, record_ime = 12, record_halted = 13 };
static_assert(record_halted + 1 == cpu_state_size);
// The IME byte of a state taken between EI and the step after it, and the halted byte of one
// taken between a HALT that did not halt and the step after it.
constexpr uint8_t ime_after_next_instruction = 2;
constexpr uint8_t halted_opcode_read_twice = 2;

// Takes the low register's index: set_pair(cpu_reg_f, 0x01B0) puts 0xB0 in F and 0x01 in A.
void set_pair(int index, uint16_t value) {
  cpu_registers[index] = uint8_t(value);
  cpu_registers[index + 1] = uint8_t(value >> 8);
}
}  // namespace

// The values the DMG boot code hands over with; F for a non-zero header checksum.
void cpu_init() {
  set_pair(cpu_reg_f, 0x01B0);
  set_pair(cpu_reg_c, 0x0013);
  set_pair(cpu_reg_e, 0x00D8);
  set_pair(cpu_reg_l, 0x014D);
  cpu_sp = 0xFFFE;
  cpu_pc = 0x0100;
  cpu_ime = 0;
  cpu_halted = 0;
  cpu_ei_pending = 0;
  cpu_halt_bug = 0;
}

void cpu_trigger_irq(unsigned interrupt) {
  if (interrupt > cpu_irq_joypad) [[unlikely]]
    return;
  mem_io[io_if] |= uint8_t(1u << interrupt);
}

int cpu_get_state(uint8_t* record) {
  for (int i = 0; i < 8; ++i) record[i] = cpu_registers[i];
  record[record_sp] = uint8_t(cpu_sp);
  record[record_sp + 1] = uint8_t(cpu_sp >> 8);
  record[record_pc] = uint8_t(cpu_pc);
  record[record_pc + 1] = uint8_t(cpu_pc >> 8);
  // EI leaves its delay pending only when IME is 0, so writing 2 over the IME value loses nothing.
  record[record_ime] = cpu_ei_pending ? ime_after_next_instruction : cpu_ime;
  record[record_halted] = cpu_halt_bug ? halted_opcode_read_twice : cpu_halted;
  return cpu_state_size;
}

void cpu_set_state(const uint8_t* record) {
  for (int i = 0; i < 8; ++i) cpu_registers[i] = record[i];
  cpu_sp = uint16_t(record[record_sp] | record[record_sp + 1] << 8);
  cpu_pc = uint16_t(record[record_pc] | record[record_pc + 1] << 8);
  // A 2 unpacks to IME 0 with the delay pending, so the next step still runs its instruction
  // before an interrupt can be taken.
  cpu_ime = record[record_ime] == ime_after_next_instruction ? 0 : record[record_ime];
  cpu_ei_pending = record[record_ime] == ime_after_next_instruction ? 1 : 0;
  cpu_halted = record[record_halted] == halted_opcode_read_twice ? 0 : record[record_halted];
  cpu_halt_bug = record[record_halted] == halted_opcode_read_twice ? 1 : 0;
}

void cpu_get_state(cpu_state* state) {
  for (int i = 0; i < 8; ++i) state->registers[i] = cpu_registers[i];
  state->sp = cpu_sp;
  state->pc = cpu_pc;
  state->ime = cpu_ime;
  state->halted = cpu_halted;
  state->ei_pending = cpu_ei_pending;
  state->halt_bug = cpu_halt_bug;
}

bool cpu_check_state(cpu_state* state) {
  // PUSH AF would write stray low bits of F to memory.
  state->registers[cpu_reg_f] &= 0xF0;
  state->ime = state->ime != 0;
  state->halted = state->halted != 0;
  state->ei_pending = state->ei_pending != 0;
  // HALT sets either cpu_halted or cpu_halt_bug, so the interpreter never has both set.
  state->halt_bug = state->halt_bug != 0 && !state->halted;
  return true;
}

void cpu_set_state(const cpu_state& state) {
  for (int i = 0; i < 8; ++i) cpu_registers[i] = state.registers[i];
  cpu_sp = state.sp;
  cpu_pc = state.pc;
  cpu_ime = state.ime;
  cpu_halted = state.halted;
  cpu_ei_pending = state.ei_pending;
  cpu_halt_bug = state.halt_bug;
}
