#include <array>
#include <vector>

#include "cpu_fixture.hpp"

namespace cpu_test {
namespace {

constexpr uint8_t nop = 0x00, halt = 0x76, ei = 0xFB, inc_b = 0x04;

TEST_F(CpuTest, State_AfterInitRecordHoldsPostBootValues) {
  cpu_init();
  std::array<uint8_t, 16> record{};
  record.fill(0xAA);
  EXPECT_EQ(cpu_get_state(record.data()), 14);
  const std::array<uint8_t, 16> expected = {0x13, 0x00, 0xD8, 0x00, 0x4D, 0x01, 0xB0, 0x01,
                                            0xFE, 0xFF, 0x00, 0x01, 0x00, 0x00, 0xAA, 0xAA};
  EXPECT_EQ(record, expected);
}

TEST_F(CpuTest, State_SetThenGetGivesTheSameBytesAtAnyAlignment) {
  // F with its low bits set and a halted byte of 3 are loaded unchanged.
  const std::array<uint8_t, 14> record = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0F,
                                          0x08, 0x34, 0x12, 0x78, 0x56, 0x01, 0x03};
  std::array<uint8_t, 15> unaligned{};
  cpu_set_state(record.data());
  EXPECT_EQ(cpu_sp, 0x1234);
  EXPECT_EQ(cpu_pc, 0x5678);
  EXPECT_EQ(reg(cpu_reg_a), 0x08);
  EXPECT_EQ(pair(cpu_reg_l), 0x0605);
  cpu_get_state(unaligned.data() + 1);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), unaligned.begin() + 1));
}

TEST_F(CpuTest, State_LoadedHaltKeepsTheCpuHalted) {
  std::array<uint8_t, 14> record{};
  cpu_get_state(record.data());
  record[13] = 1;
  cpu_set_state(record.data());
  EXPECT_EQ(cpu_exec_instruction(), 1);
  EXPECT_EQ(cpu_pc, code_address);
}

TEST_F(CpuTest, TriggerIrq_SetsOnlyItsBitAndIgnoresNumbersAbove4) {
  mem_io[io_if] = 0x01;
  cpu_trigger_irq(cpu_irq_timer);
  EXPECT_EQ(mem_io[io_if], 0x05);
  cpu_trigger_irq(5);
  cpu_trigger_irq(40);
  EXPECT_EQ(mem_io[io_if], 0x05);
}

TEST_F(CpuTest, TriggerIrq_WaitsInIfUntilEnabled) {
  load({nop, nop});
  cpu_ime = 1;
  cpu_trigger_irq(cpu_irq_timer);
  EXPECT_EQ(cpu_exec_instruction(), 1);
  EXPECT_EQ(cpu_pc, code_address + 1);
  mem_io[io_ie] = 1 << cpu_irq_timer;
  EXPECT_EQ(cpu_exec_instruction(), 5);  // the dispatch is a step of its own
  EXPECT_EQ(cpu_pc, 0x0050);
  EXPECT_EQ(cpu_exec_instruction(), 1);  // the NOP at 0x0050
  EXPECT_EQ(cpu_pc, 0x0051);
  EXPECT_EQ(mem_io[io_if], 0x00);
}

struct dispatch_case {
  const char* name;
  uint8_t ime, halted, ie, iflag;
  // expected
  int32_t cycles;
  uint16_t pc, sp;
  uint8_t iflag_after, ime_after, halted_after;
};

// Code at 0xC000 is INC B; every vector holds NOP. SP starts at 0xD000. A dispatch is a step of
// 5 machine cycles that ends at the vector.
const dispatch_case dispatch_cases[] = {
    {"lowest of two taken first", 1, 0, 0x05, 0x05, 5, 0x0040, 0xCFFE, 0x04, 0, 0},
    {"joypad alone", 1, 0, 0x1F, 0x10, 5, 0x0060, 0xCFFE, 0x00, 0, 0},
    {"disabled in IE waits", 1, 0, 0x04, 0x01, 1, 0xC001, 0xD000, 0x01, 1, 0},
    {"IME off runs on", 0, 0, 0x01, 0x01, 1, 0xC001, 0xD000, 0x01, 0, 0},
    {"halted, IME off, wakes without dispatch", 0, 1, 0x01, 0x01, 1, 0xC001, 0xD000, 0x01, 0, 0},
    {"halted, IME on, wakes and dispatches", 1, 1, 0x02, 0x02, 5, 0x0048, 0xCFFE, 0x00, 0, 0},
    {"halted, nothing pending", 1, 1, 0x00, 0x1F, 1, 0xC000, 0xD000, 0x1F, 1, 1},
    {"bits 5-7 are no interrupts, halted", 1, 1, 0xE0, 0xE0, 1, 0xC000, 0xD000, 0xE0, 1, 1},
    {"bits 5-7 are no interrupts, running", 1, 0, 0xE0, 0xE0, 1, 0xC001, 0xD000, 0xE0, 1, 0},
};

TEST_F(CpuTest, Interrupts_DispatchOnePerStepOnlyWithImeAndWakeHaltWithout) {
  for (const dispatch_case& c : dispatch_cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    load({inc_b});
    cpu_ime = c.ime;
    cpu_halted = c.halted;
    mem_io[io_ie] = c.ie;
    mem_io[io_if] = c.iflag;
    EXPECT_EQ(cpu_exec_instruction(), c.cycles);
    EXPECT_EQ(cpu_pc, c.pc);
    EXPECT_EQ(cpu_sp, c.sp);
    EXPECT_EQ(mem_io[io_if], c.iflag_after);
    EXPECT_EQ(cpu_ime, c.ime_after);
    EXPECT_EQ(cpu_halted, c.halted_after);
    if (c.sp != stack_top) {
      EXPECT_EQ(mem_readw(c.sp), code_address);
    }
  }
}

TEST_F(CpuTest, Interrupts_HaltedWithNothingPendingCostsOneCyclePerStep) {
  load({halt, inc_b});
  EXPECT_EQ(cpu_exec_instruction(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cpu_exec_instruction(), 1);
  EXPECT_EQ(cpu_pc, code_address + 1);
  EXPECT_EQ(reg(cpu_reg_b), 0x00);
  // A request ends the halt with IME off: the instruction after HALT runs.
  mem_io[io_ie] = 0x01;
  cpu_trigger_irq(cpu_irq_vblank);
  EXPECT_EQ(cpu_exec_instruction(), 1);
  EXPECT_EQ(reg(cpu_reg_b), 0x01);
  EXPECT_EQ(mem_io[io_if], 0x01);
}

struct ei_case {
  const char* name;
  std::vector<uint8_t> code;  // at 0xC000, with V-blank requested and enabled
  uint8_t ime;                // before the code
  int steps;
  // expected after the steps
  uint8_t b;
  uint16_t pc;
  uint16_t pushed;  // return address of the dispatch; 0 for none
};

constexpr uint8_t di = 0xF3, reti = 0xD9, ld_a_n = 0x3E;

// EI sets IME only once the instruction after it has run; DI and RETI act at once.
const ei_case ei_cases[] = {
    {"the instruction after EI runs first", {ei, inc_b, inc_b}, 0, 3, 1, 0x0040, 0xC002},
    {"EI then DI takes nothing", {ei, di, inc_b}, 0, 3, 1, 0xC003, 0},
    {"EI then HALT wakes into the handler, which returns past HALT", {ei, halt, inc_b}, 0, 3, 0,
     0x0040, 0xC002},
    {"EI twice: the second counts as the instruction after the first", {ei, ei, inc_b}, 0, 3, 0,
     0x0040, 0xC002},
    {"EI with IME already set changes nothing", {ei, inc_b}, 1, 1, 0, 0x0040, 0xC000},
    {"EI, NOP, DI: taken before DI", {ei, nop, di, inc_b}, 0, 3, 0, 0x0040, 0xC002},
    {"RETI at once", {reti}, 0, 2, 0, 0x0040, 0xC0DE},
};

TEST_F(CpuTest, Interrupts_EiTakesEffectAfterTheNextInstruction) {
  for (const ei_case& c : ei_cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    uint16_t address = code_address;
    for (uint8_t byte : c.code) mem_writeb(address++, byte);
    mem_writew(stack_top, 0xC0DE);  // for RETI
    cpu_ime = c.ime;
    mem_io[io_ie] = 0x01;
    mem_io[io_if] = 0x01;
    for (int i = 0; i < c.steps; ++i) cpu_exec_instruction();
    EXPECT_EQ(reg(cpu_reg_b), c.b);
    EXPECT_EQ(cpu_pc, c.pc);
    if (c.pushed) {
      EXPECT_EQ(mem_readw(cpu_sp), c.pushed);
    } else {
      EXPECT_EQ(cpu_sp, stack_top);
    }
  }
}

struct halt_bug_case {
  const char* name;
  std::vector<uint8_t> code;  // at 0xC000
  uint8_t ime, ie, iflag;
  int steps;
  // expected after the steps
  uint8_t a, b;
  uint16_t pc;
  uint8_t halted;
  uint16_t pushed = 0;  // return address of a dispatch
};

// A HALT that finds an interrupt pending with IME clear does not halt, and the byte after it is
// read twice: once as the opcode, again as what follows.
const halt_bug_case halt_bug_cases[] = {
    {"INC B after HALT runs twice", {halt, inc_b, nop}, 0, 0x04, 0x04, 3, 1, 2, 0xC002, 0},
    {"LD A,n after HALT takes its own opcode as n", {halt, ld_a_n, 0x14}, 0, 0x04, 0x04, 2, 0x3E,
     0, 0xC002, 0},
    {"nothing pending: HALT halts", {halt, inc_b}, 0, 0x04, 0x00, 3, 1, 0, 0xC001, 1},
    {"requested but not enabled: HALT halts", {halt, inc_b}, 0, 0x01, 0x04, 3, 1, 0, 0xC001, 1},
    {"right after EI IME is set: taken in the halt, returning past HALT", {ei, halt, inc_b}, 0,
     0x04, 0x04, 3, 1, 0, 0x0050, 0, 0xC002},
};

TEST_F(CpuTest, Interrupts_HaltWithImeClearAndARequestReadsTheNextByteTwice) {
  for (const halt_bug_case& c : halt_bug_cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    uint16_t address = code_address;
    for (uint8_t byte : c.code) mem_writeb(address++, byte);
    cpu_ime = c.ime;
    mem_io[io_ie] = c.ie;
    mem_io[io_if] = c.iflag;
    for (int i = 0; i < c.steps; ++i) cpu_exec_instruction();
    EXPECT_EQ(reg(cpu_reg_a), c.a);
    EXPECT_EQ(reg(cpu_reg_b), c.b);
    EXPECT_EQ(cpu_pc, c.pc);
    EXPECT_EQ(cpu_halted, c.halted);
    if (c.pushed) {
      EXPECT_EQ(mem_readw(cpu_sp), c.pushed);
    }
  }
}

// A state taken between EI and the next step resumes with the delay still to come.
TEST_F(CpuTest, State_TakenRightAfterEiKeepsTheDelay) {
  load({ei, inc_b, inc_b});
  mem_io[io_ie] = 0x01;
  mem_io[io_if] = 0x01;
  cpu_exec_instruction();
  std::array<uint8_t, 14> record{};
  cpu_get_state(record.data());
  EXPECT_EQ(record[12], 2);  // IME: set after the next instruction
  SetUp();
  load({ei, inc_b, inc_b});
  mem_io[io_ie] = 0x01;
  mem_io[io_if] = 0x01;
  cpu_set_state(record.data());
  EXPECT_EQ(cpu_ime, 0);
  cpu_exec_instruction();
  EXPECT_EQ(reg(cpu_reg_b), 0x01);
  EXPECT_EQ(cpu_ime, 1);
  EXPECT_EQ(cpu_exec_instruction(), 5);
  EXPECT_EQ(mem_readw(cpu_sp), code_address + 2);
  // A record with IME 1 has no delay.
  record[12] = 1;
  cpu_set_state(record.data());
  EXPECT_EQ(cpu_ei_pending, 0);
}

// The same for the step after a HALT that did not halt: its opcode is still read twice.
TEST_F(CpuTest, State_TakenRightAfterAHaltThatDidNotHaltReadsTheByteTwice) {
  load({halt, inc_b, nop});
  mem_io[io_ie] = 0x04;
  mem_io[io_if] = 0x04;
  cpu_exec_instruction();
  std::array<uint8_t, 14> record{};
  cpu_get_state(record.data());
  EXPECT_EQ(record[13], 2);
  SetUp();
  load({halt, inc_b, nop});
  cpu_set_state(record.data());
  EXPECT_EQ(cpu_halted, 0);
  cpu_exec_instruction();
  cpu_exec_instruction();
  EXPECT_EQ(reg(cpu_reg_b), 2);
}

TEST_F(CpuTest, Interrupts_HandlerOfTheInterruptEndingHaltReturnsPastHalt) {
  constexpr uint16_t timer_vector = 0x0050;
  const uint8_t saved = mem_rom[timer_vector];
  mem_rom[timer_vector] = 0xD9;  // RETI
  load({halt, inc_b});
  cpu_ime = 1;
  mem_io[io_ie] = 1 << cpu_irq_timer;
  EXPECT_EQ(cpu_exec_instruction(), 1);
  EXPECT_EQ(cpu_exec_instruction(), 1);  // still halted
  cpu_trigger_irq(cpu_irq_timer);
  EXPECT_EQ(cpu_exec_instruction(), 5);
  EXPECT_EQ(cpu_exec_instruction(), 4);  // RETI
  EXPECT_EQ(cpu_pc, code_address + 1);
  EXPECT_EQ(cpu_ime, 1);
  EXPECT_EQ(cpu_halted, 0);
  EXPECT_EQ(cpu_exec_instruction(), 1);
  EXPECT_EQ(reg(cpu_reg_b), 0x01);
  mem_rom[timer_vector] = saved;
}

}  // namespace
}  // namespace cpu_test
