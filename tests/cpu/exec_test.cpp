/*
 * Runs single instructions and short sequences from work RAM and checks registers, flags, memory,
 * stack and returned cycles. Large tables of starting and expected state cover arithmetic,
 * 0xCB-prefixed operations and branches; their loops call SetUp for each row, so rows don't depend
 * on one another. Separate tests handle effects the tables can't express, such as the delay of EI,
 * stored bytes and console output. Starting registers are set after SetUp, which would overwrite
 * some of them.
 */
#include <vector>

#include "cpu/opcodes.hpp"
#include "cpu_fixture.hpp"

namespace cpu_test {
namespace {

// Short names keep the expected flag sets in the tables readable. The row values are compared with
// the whole F register, so a flag left out of a set must be clear.
constexpr uint8_t Z = cpu_flag_z, N = cpu_flag_n, H = cpu_flag_h, C = cpu_flag_c;

// Register C has no field because the test loop fixes it at 0x05; a row that uses BC has to allow
// for that.
struct op_case {
  const char* name;
  std::vector<uint8_t> code;  // runs until PC passes its last byte
  uint8_t a, f, b;
  uint16_t hl, sp;
  // expected
  uint8_t want_a, want_f;
  uint16_t want_hl, want_sp;
  int32_t cycles;
};

// 0x3A + 0xC6 = 0x100 leaves 0 with carries out of bits 3 and 7. ADD A,(HL) reads its own opcode
// at 0xC000, hence 0x01 + 0x86 = 0x87. ADD HL,BC adds 0x0605, as C is 0x05. SP offsets take their
// flags from the low byte, even when negative: 0x05 + 0xFE = 0x103 sets H and C. For DAA, 0x45 +
// 0x38 = 0x7D, and the low digit above 9 adds 6 to give 0x83.
const op_case op_cases[] = {
    // name, code, A, F, B, HL, SP, -> A, F, HL, SP, cycles
    {"ADD A,n to zero", {0xC6, 0xC6}, 0x3A, 0, 0, 0, 0xD000, 0x00, Z | H | C, 0, 0xD000, 2},
    {"ADC A,B with carry", {0x88}, 0x0E, C, 0x01, 0, 0xD000, 0x10, H, 0, 0xD000, 1},
    {"ADC A,n carry out of bit 7",
     {0xCE, 0xFF},
     0x00,
     C,
     0,
     0,
     0xD000,
     0x00,
     Z | H | C,
     0,
     0xD000,
     2},
    {"SUB n equal", {0xD6, 0x3E}, 0x3E, 0, 0, 0, 0xD000, 0x00, Z | N, 0, 0xD000, 2},
    {"SUB B borrow", {0x90}, 0x10, 0, 0x20, 0, 0xD000, 0xF0, N | C, 0, 0xD000, 1},
    {"SBC A,n with carry", {0xDE, 0x2A}, 0x3B, C, 0, 0, 0xD000, 0x10, N, 0, 0xD000, 2},
    {"SBC A,n borrow from carry alone",
     {0xDE, 0x00},
     0x00,
     C,
     0,
     0,
     0xD000,
     0xFF,
     N | H | C,
     0,
     0xD000,
     2},
    {"CP n keeps A", {0xFE, 0x3E}, 0x3E, C, 0, 0, 0xD000, 0x3E, Z | N, 0, 0xD000, 2},
    {"CP n half borrow", {0xFE, 0x0F}, 0x30, 0, 0, 0, 0xD000, 0x30, N | H, 0, 0xD000, 2},
    {"AND n sets H", {0xE6, 0x0F}, 0xF0, C, 0, 0, 0xD000, 0x00, Z | H, 0, 0xD000, 2},
    {"XOR A clears", {0xAF}, 0x5A, N | H | C, 0, 0, 0xD000, 0x00, Z, 0, 0xD000, 1},
    {"OR B", {0xB0}, 0x50, Z | C, 0x05, 0, 0xD000, 0x55, 0, 0, 0xD000, 1},
    {"ADD A,(HL)", {0x86}, 0x01, 0, 0, 0xC000, 0xD000, 0x87, 0, 0xC000, 0xD000, 2},
    {"INC B from 0x0F keeps C", {0x04}, 0, C, 0x0F, 0, 0xD000, 0, H | C, 0, 0xD000, 1},
    {"INC A from 0xFF", {0x3C}, 0xFF, 0, 0, 0, 0xD000, 0x00, Z | H, 0, 0xD000, 1},
    {"DEC A from 0x10", {0x3D}, 0x10, 0, 0, 0, 0xD000, 0x0F, N | H, 0, 0xD000, 1},
    {"DEC A to zero keeps C", {0x3D}, 0x01, C, 0, 0, 0xD000, 0x00, Z | N | C, 0, 0xD000, 1},
    {"ADD HL,BC half carry",
     {0x09},
     0,
     Z,
     0x06,
     0x8A23,
     0xD000,
     0,
     Z | H,
     0x8A23 + 0x0605,
     0xD000,
     2},
    {"ADD HL,HL carry", {0x29}, 0, 0, 0, 0x8000, 0xD000, 0, C, 0x0000, 0xD000, 2},
    {"ADD HL,SP", {0x39}, 0, N, 0, 0x0FFF, 0x0001, 0, H, 0x1000, 0x0001, 2},
    {"ADD SP,e wraps", {0xE8, 0x08}, 0, Z | N, 0, 0, 0xFFF8, 0, H | C, 0, 0x0000, 4},
    {"ADD SP,e negative", {0xE8, 0xFE}, 0, 0, 0, 0, 0xD000, 0, 0, 0, 0xCFFE, 4},
    {"LD HL,SP+e negative", {0xF8, 0xFE}, 0, Z, 0, 0, 0x0005, 0, H | C, 0x0003, 0x0005, 3},
    {"LD SP,HL", {0xF9}, 0, 0, 0, 0xC123, 0xD000, 0, 0, 0xC123, 0xC123, 2},
    {"INC HL wraps, no flags", {0x23}, 0, Z, 0, 0xFFFF, 0xD000, 0, Z, 0x0000, 0xD000, 2},
    {"DEC SP", {0x3B}, 0, 0, 0, 0, 0x0000, 0, 0, 0, 0xFFFF, 2},
    {"RLCA clears Z", {0x07}, 0x80, Z, 0, 0, 0xD000, 0x01, C, 0, 0xD000, 1},
    {"RRCA", {0x0F}, 0x01, 0, 0, 0, 0xD000, 0x80, C, 0, 0xD000, 1},
    {"RLA takes carry in", {0x17}, 0x00, C, 0, 0, 0xD000, 0x01, 0, 0, 0xD000, 1},
    {"RRA to zero keeps Z clear", {0x1F}, 0x01, 0, 0, 0, 0xD000, 0x00, C, 0, 0xD000, 1},
    {"CPL", {0x2F}, 0x35, Z | C, 0, 0, 0xD000, 0xCA, Z | N | H | C, 0, 0xD000, 1},
    {"SCF", {0x37}, 0, Z | N | H, 0, 0, 0xD000, 0, Z | C, 0, 0xD000, 1},
    {"CCF", {0x3F}, 0, N | H | C, 0, 0, 0xD000, 0, 0, 0, 0xD000, 1},
    {"PUSH AF, POP BC; LD A,C",
     {0xF5, 0xC1, 0x79},
     0x12,
     Z | C,
     0,
     0,
     0xD000,
     Z | C,
     Z | C,
     0,
     0xD000,
     4 + 3 + 1},
    {"LD (HL+),A at IE wraps HL", {0x22}, 0x1F, 0, 0, 0xFFFF, 0xD000, 0x1F, 0, 0x0000, 0xD000, 2},
    {"LD A,(HL-)", {0x3A}, 0, 0, 0, 0xC000, 0xD000, 0x3A, 0, 0xBFFF, 0xD000, 2},
    {"DAA after 0x45 + 0x38", {0xC6, 0x38, 0x27}, 0x45, 0, 0, 0, 0xD000, 0x83, 0, 0, 0xD000, 3},
    {"DAA after 0x61 + 0x99 carries",
     {0xC6, 0x99, 0x27},
     0x61,
     0,
     0,
     0,
     0xD000,
     0x60,
     C,
     0,
     0xD000,
     3},
    {"DAA after 0x10 - 0x01", {0xD6, 0x01, 0x27}, 0x10, 0, 0, 0, 0xD000, 0x09, N, 0, 0xD000, 3},
    {"DAA after 0x99 + 0x01 wraps to zero",
     {0xC6, 0x01, 0x27},
     0x99,
     0,
     0,
     0,
     0xD000,
     0x00,
     Z | C,
     0,
     0xD000,
     3},
};

TEST_F(CpuTest, Instructions_ResultsFlagsAndCycles) {
  for (const op_case& c : op_cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // After the loop this is the first address past the code, which serves as the stopping point
    // for run_until. PC itself is already at the start from SetUp.
    uint16_t address = code_address;
    for (uint8_t byte : c.code) mem_writeb(address++, byte);
    reg(cpu_reg_a) = c.a;
    reg(cpu_reg_f) = c.f;
    reg(cpu_reg_b) = c.b;
    reg(cpu_reg_c) = 0x05;
    set_pair(cpu_reg_l, c.hl);
    cpu_sp = c.sp;
    // The cycles of all steps are summed, so a three-instruction row lists the total. run_until
    // gives up after 16 steps, and the PC check that follows reports such a case.
    EXPECT_EQ(run_until(address), c.cycles);
    EXPECT_EQ(cpu_pc, address);
    EXPECT_EQ(reg(cpu_reg_a), c.want_a);
    EXPECT_EQ(reg(cpu_reg_f), c.want_f);
    EXPECT_EQ(pair(cpu_reg_l), c.want_hl);
    EXPECT_EQ(cpu_sp, c.want_sp);
  }
}

TEST_F(CpuTest, Instructions_LdHlIncrementWritesIe) {
  load({0x22});
  set_pair(cpu_reg_l, 0xFFFF);
  reg(cpu_reg_a) = 0x15;
  cpu_exec_instruction();
  // The table row for this opcode checks only registers; here the byte itself must have arrived at
  // 0xFFFF.
  EXPECT_EQ(mem_io[io_ie], 0x15);
}

TEST_F(CpuTest, Instructions_PopAfClearsTheLowFlagBits) {
  load({0xF1});
  // POP reads the low byte into F and the high byte into A. The low byte is 0xFF so that the four
  // bits F doesn't keep are set in memory and must be dropped.
  mem_writew(stack_top, 0x12FF);
  EXPECT_EQ(cpu_exec_instruction(), 3);
  EXPECT_EQ(reg(cpu_reg_a), 0x12);
  EXPECT_EQ(reg(cpu_reg_f), 0xF0);
  EXPECT_EQ(cpu_sp, stack_top + 2);
}

TEST_F(CpuTest, Instructions_LoadsAndStoresReachTheirAddresses) {
  // LD (nn),SP; LD (0xC020),A; LDH (0x80),A; LD C,0x81; LD (C),A; LD A,(0xC020)
  load({0x08, 0x10, 0xC0, 0xEA, 0x20, 0xC0, 0xE0, 0x80, 0x0E, 0x81, 0xE2, 0x3E, 0x00, 0xFA, 0x20,
        0xC0});
  // The code fills 0xC000 to 0xC00F, so storing SP at 0xC010 and 0xC011 doesn't overwrite it.
  cpu_sp = 0xBEEF;
  reg(cpu_reg_a) = 0x5C;
  // A is cleared by the sixth instruction, so the 0x5C found there at the end can only come from
  // the final load at 0xC020.
  EXPECT_EQ(run_until(code_address + 16), 5 + 4 + 3 + 2 + 2 + 2 + 4);
  EXPECT_EQ(mem_readw(0xC010), 0xBEEF);
  EXPECT_EQ(mem_io[0x80], 0x5C);
  EXPECT_EQ(mem_io[0x81], 0x5C);
  EXPECT_EQ(reg(cpu_reg_a), 0x5C);
}

// Every packed-BCD addition and subtraction comes out decimal after DAA.
TEST_F(CpuTest, Daa_CorrectsEveryBcdSumAndDifference) {
  // Packs two decimal digits into one byte, for values from 0 to 99: 45 becomes 4 << 4 | 5 = 0x45.
  auto bcd = [](int v) { return uint8_t((v / 10) << 4 | v % 10); };
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 100; ++b) {
      for (uint8_t op : {uint8_t(0x80), uint8_t(0x90)}) {  // ADD A,B / SUB A,B
        // No SetUp is needed among these 20000 runs: ADD and SUB ignore the incoming carry, and A,
        // B, PC and the code are set anew each time.
        load({op, 0x27});
        reg(cpu_reg_a) = bcd(a);
        reg(cpu_reg_b) = bcd(b);
        run_until(code_address + 2);
        const bool add = op == 0x80;
        const int exact = add ? a + b : a - b;
        // Adding 100 first keeps the remainder from going negative: 12 - 47 = -35 becomes 65 with
        // a borrow, and 99 + 99 = 198 becomes 98 with a carry.
        const int want = (exact + 100) % 100;
        const bool carry = add ? exact >= 100 : exact < 0;
        // Stops at the first wrong pair, so one fault doesn't produce thousands of messages.
        ASSERT_EQ(reg(cpu_reg_a), bcd(want)) << a << (add ? " + " : " - ") << b;
        ASSERT_EQ((reg(cpu_reg_f) & C) != 0, carry) << a << (add ? " + " : " - ") << b;
        ASSERT_EQ((reg(cpu_reg_f) & Z) != 0, want == 0);
        // DAA must leave H clear, and the low four bits of F stay 0. N is not compared.
        ASSERT_EQ(reg(cpu_reg_f) & (H | 0x0F), 0);
      }
    }
  }
}

// One row gives the operand before and after. BIT rows repeat the same value, as that instruction
// may change flags only.
struct cb_case {
  const char* name;
  uint8_t second;  // byte after 0xCB
  uint8_t value, f;
  uint8_t want_value, want_f;
  int32_t cycles;
};

// Register cases act on B; (HL) cases on the byte at 0xC100.
const cb_case cb_cases[] = {
    {"RLC B", 0x00, 0x85, 0, 0x0B, C, 2},
    {"RLC B zero sets Z", 0x00, 0x00, C, 0x00, Z, 2},
    {"RRC (HL)", 0x0E, 0x01, 0, 0x80, C, 4},
    {"RL B takes carry", 0x10, 0x80, C, 0x01, C, 2},
    {"RL B to zero", 0x10, 0x80, 0, 0x00, Z | C, 2},
    {"RR (HL)", 0x1E, 0x01, C, 0x80, C, 4},
    {"SLA B", 0x20, 0xC1, 0, 0x82, C, 2},
    {"SRA B keeps bit 7", 0x28, 0x81, 0, 0xC0, C, 2},
    {"SWAP B", 0x30, 0xF0, Z | N | H | C, 0x0F, 0, 2},
    {"SWAP (HL) zero", 0x36, 0x00, C, 0x00, Z, 4},
    {"SRL B", 0x38, 0x81, 0, 0x40, C, 2},
    {"SRL B to zero", 0x38, 0x01, 0, 0x00, Z | C, 2},
    {"BIT 7,B set", 0x78, 0x80, Z | N | C, 0x80, H | C, 2},
    {"BIT 0,B clear", 0x40, 0xFE, 0, 0xFE, Z | H, 2},
    {"BIT 0,(HL)", 0x46, 0x01, Z, 0x01, H, 3},
    {"RES 7,B", 0xB8, 0xFF, Z | C, 0x7F, Z | C, 2},
    {"RES 0,(HL)", 0x86, 0xFF, 0, 0xFE, 0, 4},
    {"SET 3,B", 0xD8, 0x00, N, 0x08, N, 2},
    {"SET 7,(HL)", 0xFE, 0x01, 0, 0x81, 0, 4},
};

TEST_F(CpuTest, CbPrefix_ShiftsBitsAndCycles) {
  for (const cb_case& c : cb_cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    load({0xCB, c.second});
    // The low three bits of the second byte select the operand, and 6 means the byte at HL: 0x46 &
    // 7 = 6, while 0xB8 & 7 = 0 means B.
    const bool on_memory = (c.second & 7) == 6;
    if (on_memory)
      mem_writeb(data_address, c.value);
    else
      reg(cpu_reg_b) = c.value;
    reg(cpu_reg_f) = c.f;
    EXPECT_EQ(cpu_exec_instruction(), c.cycles);
    EXPECT_EQ(cpu_pc, code_address + 2);
    // The result is read from the place where the operand was put, so a write to the wrong target
    // leaves the old value and fails, except in BIT rows.
    EXPECT_EQ(on_memory ? mem_readb(data_address) : reg(cpu_reg_b), c.want_value);
    EXPECT_EQ(reg(cpu_reg_f), c.want_f);
  }
}

// Operand number 7 selects A, which the table above doesn't use. The other three flags start set,
// to show that they are cleared.
TEST_F(CpuTest, CbPrefix_SwapAZeroSetsOnlyZ) {
  load({0xCB, 0x37});
  reg(cpu_reg_a) = 0x00;
  reg(cpu_reg_f) = N | H | C;
  cpu_exec_instruction();
  EXPECT_EQ(reg(cpu_reg_f), Z);
}

struct branch_case {
  const char* name;
  std::vector<uint8_t> code;
  uint8_t f;
  // expected
  int32_t cycles;
  // A taken CALL or RST lowers SP by 2 to 0xCFFE, a taken RET raises it to 0xD002, and other rows
  // leave it at 0xD000.
  uint16_t pc, sp;
  uint16_t pushed;  // word at SP when SP moved down
};

// Code at 0xC000; the stack at 0xD000 holds the word 0xC0DE.
const branch_case branch_cases[] = {
    {"JR NZ not taken", {0x20, 0x10}, Z, 2, 0xC002, 0xD000, 0},
    {"JR NZ taken", {0x20, 0x10}, 0, 3, 0xC012, 0xD000, 0},
    {"JR C taken backwards", {0x38, 0xF0}, C, 3, 0xBFF2, 0xD000, 0},
    {"JR to itself", {0x18, 0xFE}, 0, 3, 0xC000, 0xD000, 0},
    {"JP Z not taken", {0xCA, 0x34, 0x12}, 0, 3, 0xC003, 0xD000, 0},
    {"JP NC taken", {0xD2, 0x34, 0x12}, 0, 4, 0x1234, 0xD000, 0},
    {"JP nn", {0xC3, 0x34, 0x12}, 0, 4, 0x1234, 0xD000, 0},
    {"JP HL", {0xE9}, 0, 1, 0xC100, 0xD000, 0},
    {"CALL NZ not taken", {0xC4, 0x34, 0x12}, Z, 3, 0xC003, 0xD000, 0},
    {"CALL NZ taken", {0xC4, 0x34, 0x12}, 0, 6, 0x1234, 0xCFFE, 0xC003},
    {"CALL nn", {0xCD, 0x34, 0x12}, Z, 6, 0x1234, 0xCFFE, 0xC003},
    {"0xE4 acts as CALL NZ", {0xE4, 0x34, 0x12}, 0, 6, 0x1234, 0xCFFE, 0xC003},
    {"0xEC acts as CALL Z, not taken", {0xEC, 0x34, 0x12}, 0, 3, 0xC003, 0xD000, 0},
    {"0xF4 acts as CALL NC, not taken", {0xF4, 0x34, 0x12}, C, 3, 0xC003, 0xD000, 0},
    {"0xFC acts as CALL C", {0xFC, 0x34, 0x12}, C, 6, 0x1234, 0xCFFE, 0xC003},
    {"RST 0x38", {0xFF}, 0, 4, 0x0038, 0xCFFE, 0xC001},
    {"RET", {0xC9}, 0, 4, 0xC0DE, 0xD002, 0},
    {"RET Z taken", {0xC8}, Z, 5, 0xC0DE, 0xD002, 0},
    {"RET C not taken", {0xD8}, 0, 2, 0xC001, 0xD000, 0},
};

TEST_F(CpuTest, Branches_TakenAndNotTaken) {
  for (const branch_case& c : branch_cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Placed after SetUp, which clears work RAM. A taken RET must pop this word into PC.
    mem_writew(stack_top, 0xC0DE);
    uint16_t address = code_address;
    for (uint8_t byte : c.code) mem_writeb(address++, byte);
    reg(cpu_reg_f) = c.f;
    EXPECT_EQ(cpu_exec_instruction(), c.cycles);
    EXPECT_EQ(cpu_pc, c.pc);
    EXPECT_EQ(cpu_sp, c.sp);
    // The pushed word is the address of the next instruction: 0xC003 after a three-byte CALL,
    // 0xC001 after RST.
    if (c.sp < stack_top) {
      EXPECT_EQ(mem_readw(c.sp), c.pushed);
    } else if (c.sp == stack_top) {
      // Relies on the RAM cleared by SetUp: a CALL that isn't taken must not leave a return
      // address below the stack top.
      EXPECT_EQ(mem_readw(stack_top - 2), 0x0000);  // nothing pushed
    }
  }
}

TEST_F(CpuTest, Branches_RetiEnablesInterrupts) {
  load({0xD9});
  mem_writew(stack_top, 0xC0DE);
  EXPECT_EQ(cpu_exec_instruction(), 4);
  // IME is already 1 when RETI returns, in contrast to EI, which takes one more instruction.
  EXPECT_EQ(cpu_ime, 1);
  EXPECT_EQ(cpu_pc, 0xC0DE);
}

TEST_F(CpuTest, Branches_DiClearsAndEiSetsImeAfterTheNextInstruction) {
  // The sequence is EI, NOP, DI. IME is still 0 after the first, becomes 1 after the second and
  // drops to 0 with DI itself, without a delay.
  load({0xFB, 0x00, 0xF3});
  cpu_exec_instruction();
  EXPECT_EQ(cpu_ime, 0);
  cpu_exec_instruction();
  EXPECT_EQ(cpu_ime, 1);
  cpu_exec_instruction();
  EXPECT_EQ(cpu_ime, 0);
}

TEST_F(CpuTest, Nop_AfterInitRunsFromTheCartridgeEntry) {
  // The fixture has moved PC into work RAM, so the CPU is initialised again to start at 0x0100 in
  // the ROM filled with NOPs.
  cpu_init();
  std::array<uint8_t, 14> before{}, after{};
  cpu_get_state(before.data());
  EXPECT_EQ(cpu_exec_instruction(), 1);
  cpu_get_state(after.data());
  EXPECT_EQ(cpu_pc, 0x0101);
  // Byte 10 of the saved state holds the low byte of PC. Patching it from 0x00 to 0x01 lets the
  // rest be compared as a whole, so a change in another saved byte fails the test.
  before[10] = 0x01;  // only PC moved
  EXPECT_EQ(after, before);
}

struct undefined_case {
  uint8_t opcode;
  uint16_t pc_after;
  const char* trace;
};

// STOP has length 1 and so moves PC on, while the unknown opcodes have length 0 and stay where
// they are. The same error line follows the trace in both cases.
const undefined_case undefined_cases[] = {
    {0xD3, 0xC000, "c000   d3      <unk-inst>\nError: unimplemented!\n"},
    {0x10, 0xC001, "c000   10      stop            0\nError: unimplemented!\n"},
    {0xFD, 0xC000, "c000   fd      <unk-inst>\nError: unimplemented!\n"},
};

TEST_F(CpuTest, Undefined_PrintsTraceAndErrorWaitsAndChangesNothingElse) {
  for (const undefined_case& c : undefined_cases) {
    SCOPED_TRACE(c.opcode);
    SetUp();
    load({c.opcode, 0x00});
    std::array<uint8_t, 14> before{}, after{};
    cpu_get_state(before.data());
    // Two characters are offered so that the count of 1 below shows that one key is taken and the
    // other left.
    console io("xy");
    EXPECT_EQ(cpu_exec_instruction(), 1);
    EXPECT_EQ(io.output(), c.trace);
    EXPECT_EQ(io.input_consumed(), 1);
    EXPECT_EQ(cpu_pc, c.pc_after);
    // PC was checked on the line above and may have moved for STOP, so it is set back before the
    // whole state is compared.
    cpu_pc = code_address;
    cpu_get_state(after.data());
    EXPECT_EQ(after, before);
  }
}

TEST_F(CpuTest, Undefined_StaysOnTheOpcodeEveryStep) {
  load({0xDB});
  console io("");
  // Repeated steps show that the opcode is met again each time, at a cost of 1 cycle, instead of
  // being skipped after the first error.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cpu_exec_instruction(), 1);
  EXPECT_EQ(cpu_pc, code_address);
}

}  // namespace
}  // namespace cpu_test
