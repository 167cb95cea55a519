#pragma once
#include <array>
#include <cstdint>

constexpr int cpu_state_size = 14;

// Byte indexes of the eight registers in cpu_registers; a pair is its low register's index
// (BC 0, DE 2, HL 4, AF 6) with the high register in the next byte.
enum cpu_register : uint8_t {
  cpu_reg_c = 0,
  cpu_reg_b = 1,
  cpu_reg_e = 2,
  cpu_reg_d = 3,
  cpu_reg_l = 4,
  cpu_reg_h = 5,
  cpu_reg_f = 6,
  cpu_reg_a = 7,
};

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

// Bits of F; bits 0-3 are always clear.
constexpr uint8_t cpu_flag_z = 0x80;
constexpr uint8_t cpu_flag_n = 0x40;
constexpr uint8_t cpu_flag_h = 0x20;
constexpr uint8_t cpu_flag_c = 0x10;

// Interrupt numbers: the bit positions in IF and IE.
constexpr unsigned cpu_irq_vblank = 0;
constexpr unsigned cpu_irq_stat = 1;
constexpr unsigned cpu_irq_timer = 2;
constexpr unsigned cpu_irq_serial = 3;
constexpr unsigned cpu_irq_joypad = 4;

extern uint8_t cpu_registers[8];  // C, B, E, D, L, H, F, A
extern uint16_t cpu_pc;
extern uint16_t cpu_sp;
extern uint8_t cpu_ime;     // interrupt master enable, 0 or 1
extern uint8_t cpu_halted;  // 1 from HALT until an interrupt is pending
// 1 from EI (with IME clear) to the start of the next step, which sets IME and runs its
// instruction without taking an interrupt: EI takes effect after the instruction after it.
extern uint8_t cpu_ei_pending;
// 1 from a HALT that found an interrupt pending with IME clear, which does not halt, to the
// next step, which reads its opcode without moving PC past it: that byte is read twice.
extern uint8_t cpu_halt_bug;

void cpu_init();
// Sets bit n of IF; numbers above 4 are ignored.
void cpu_trigger_irq(unsigned interrupt);
// Writes the 14-byte record (registers, SP, PC, IME, halted) and returns 14. The IME byte is 2
// while an EI waits for its next instruction (cpu_ei_pending), so such a state resumes with the
// delay; a reader that takes any non-zero IME as set enables interrupts one instruction early.
// Likewise the halted byte is 2 between a HALT that did not halt and the step after it
// (cpu_halt_bug).
int cpu_get_state(uint8_t* record);
void cpu_set_state(const uint8_t* record);

// Everything a save state holds of the CPU, the 14-byte record's fields and what lies beyond it.
struct cpu_state {
  std::array<uint8_t, 8> registers;  // C, B, E, D, L, H, F, A
  uint16_t sp;
  uint16_t pc;
  uint8_t ime;
  uint8_t halted;
  uint8_t ei_pending;  // EI has run; IME is set at the start of the next step
  uint8_t halt_bug;    // a HALT did not halt; the next opcode byte is read twice
};
void cpu_get_state(cpu_state* state);
// F keeps its four flag bits; IME, halted, the EI delay and the HALT bug become 0 or 1, and a
// HALT bug with the CPU halted is dropped. Always usable.
bool cpu_check_state(cpu_state* state);
void cpu_set_state(const cpu_state& state);
template <class Visit>
void cpu_state_fields(cpu_state& s, Visit&& visit) {
  visit(s.registers);
  visit(s.sp);
  visit(s.pc);
  visit(s.ime);
  visit(s.halted);
  visit(s.ei_pending);
  visit(s.halt_bug);
}

// One step: interrupt check, then one instruction. Returns machine cycles: the instruction's,
// 5 for an interrupt dispatch, or 1 for a step spent halted. The caller takes them off
// clock_budget; an I/O access inside the step syncs the clock at its machine cycle.
int32_t cpu_exec_instruction();
// Steps as cpu_exec_instruction does, running their clock cycles off clock_budget and syncing
// the clock when an event falls due, until the frame ends or the CPU halts. Entered with the
// CPU running.
void cpu_run_steps();

// Text buffers for cpu_disassemble need this many characters.
constexpr int cpu_text_size = 32;
// Lower-case assembly text, length in bytes (0 for a missing opcode) and machine cycles (the
// count when a condition holds) of the instruction at address.
void cpu_disassemble(uint16_t address, char* text, int32_t* length, int32_t* cycles);
// One trace line on dbg_out(): address, raw bytes, text and clock cycles.
void cpu_print_instruction(uint16_t address);

#pragma GCC visibility pop
