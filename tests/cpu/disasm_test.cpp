/*
 * Compares three sources of instruction data with one another: the published timing tables, the
 * emulator's own cycle tables and disassembler, and what cpu_exec_instruction really does.
 * read_published_timing turns the document into two grids, taken_cycles adds the counts for
 * conditions that hold, and the timing tests check against both. The later tests use fixed tables
 * of bytes and expected text for the disassembler and the trace line. Code is written to memory
 * through the bus, so the bytes are fetched as in a normal run.
 */
#include <fstream>
#include <sstream>
#include <string>

#include "cpu/opcodes.hpp"
#include "cpu_fixture.hpp"
#include "support/shared.hpp"

namespace cpu_test {
namespace {

const std::string published_timing = MARVELO_SHARED_DIR "/testroms/blargg/instr_timing/readme.txt";

// The two 256-entry tables ("Normal instructions", "CB-prefixed instructions") that Blargg's
// instr_timing documentation lists: machine cycles, conditions not taken.
bool read_published_timing(cpu_opcode_grid& normal, cpu_opcode_grid& cb) {
  // Returns false when the file, a heading or an entry can't be found. The grids may be partly
  // filled by then, so callers assert on the result before using them.
  std::ifstream file(published_timing);
  if (!file) return false;
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  auto parse = [&all](const char* heading, cpu_opcode_grid& grid) {
    size_t at = all.find(heading);
    if (at == std::string::npos) return false;
    // The search continues behind the heading, so that no digit inside the heading itself could be
    // taken as an entry.
    at += std::string(heading).size();
    for (uint8_t& entry : grid) {
      at = all.find_first_of("0123456789", at);
      if (at == std::string::npos) return false;
      // Each digit is one entry, in opcode order, and whatever lies between digits is skipped.
      // This works because the counts have a single digit; a 12 would be read as two entries, 1
      // and 2.
      entry = uint8_t(all[at] - '0');
      ++at;
    }
    return true;
  };
  if (!parse("Normal instructions:", normal) || !parse("CB-prefixed instructions:", cb))
    return false;
  // The missing opcodes 0xE4, 0xEC, 0xF4 and 0xFC run here as CALL cc,nn, so they take its counts.
  for (int op : {0xE4, 0xEC, 0xF4, 0xFC}) normal[op] = normal[0xC4];
  return true;
}

// The published counts of the conditional instructions when their condition holds.
int32_t taken_cycles(uint8_t opcode) {
  // The mask drops bits 3 to 5, which select the condition, so one case covers a whole family.
  // 0xD8 & 0xC7 = 0xC0 gives 5 for RET C, while 0xE8 lands in the same case but is above the limit
  // and gives -1. The result -1 means that the opcode has no condition.
  switch (opcode & 0xC7) {
    case 0x00:
      return opcode >= 0x20 && opcode < 0x40 && (opcode & 7) == 0 ? 3 : -1;  // JR cc
    case 0xC0:
      return opcode < 0xE0 ? 5 : -1;  // RET cc
    case 0xC2:
      return opcode < 0xE0 ? 4 : -1;  // JP cc
    case 0xC4:
      return 6;  // CALL cc
    default:
      return -1;
  }
}

// 0xE4, 0xEC, 0xF4 and 0xFC are absent from this list because they execute as calls and are tested
// like other opcodes.
bool is_missing(uint8_t opcode) {
  for (uint8_t missing : {0xD3, 0xDB, 0xDD, 0xE3, 0xEB, 0xED, 0xFD})
    if (opcode == missing) return true;
  return false;
}

TEST_F(CpuTest, Timing_TablesMatchThePublishedInstrTimingTables) {
  MARVELO_NEED_SHARED(published_timing);
  cpu_opcode_grid normal{}, cb{};
  ASSERT_TRUE(read_published_timing(normal, cb));
  for (int op = 0; op < 256; ++op) {
    if (op == 0x76) continue;  // HALT is not timed there; it costs 1 here
    EXPECT_EQ(cpu_opcode_cycles[op], normal[op]) << std::hex << op;
  }
  EXPECT_EQ(cpu_opcode_cycles[0x76], 1);
  EXPECT_EQ(cpu_cb_cycles, cb);
}

// Runs every opcode once with its condition failing and once holding, with operands that keep
// it harmless, and compares the returned cycles with the published counts.
TEST_F(CpuTest, Timing_EveryOpcodeReturnsItsPublishedCyclesTakenAndNotTaken) {
  MARVELO_NEED_SHARED(published_timing);
  cpu_opcode_grid normal{}, cb{};
  ASSERT_TRUE(read_published_timing(normal, cb));
  for (int op = 0; op < 256; ++op) {
    // STOP and the missing opcodes print an error and wait for a key, HALT has no published count,
    // and 0xCB gets its own loop below.
    if (op == 0x10 || op == 0x76 || op == 0xCB || is_missing(uint8_t(op))) continue;
    // With all flags clear or all set, each condition holds in exactly one of the two runs.
    for (uint8_t flags : {uint8_t(0x00), uint8_t(0xF0)}) {
      // One test runs hundreds of instructions, and each may move PC, SP or HL or change memory,
      // so the fixture is reset by hand before each of them.
      SetUp();
      // As a 16-bit operand the two bytes form 0xC010, which lies in work RAM, so stores and loads
      // through it stay there.
      load({uint8_t(op), 0x10, 0xC0});
      reg(cpu_reg_f) = flags;
      const int32_t cycles = cpu_exec_instruction();
      const int32_t taken = taken_cycles(uint8_t(op));
      if (taken < 0) {
        EXPECT_EQ(cycles, normal[op]) << std::hex << op;
        continue;
      }
      // Bits 3 to 5 encode the condition: bit 1 picks carry over zero, and bit 0 tells whether the
      // flag must be set. For 0xD8 they are 3, so RET C needs carry set; for 0x20 they are 4, so
      // JR NZ needs zero clear.
      const unsigned y = (op >> 3) & 7;
      const uint8_t flag = (y & 2) ? cpu_flag_c : cpu_flag_z;
      const bool holds = ((flags & flag) != 0) == bool(y & 1);
      EXPECT_EQ(cycles, holds ? taken : normal[op]) << std::hex << op << " flags " << int(flags);
    }
  }
  for (int t = 0; t < 256; ++t) {
    SetUp();
    load({0xCB, uint8_t(t)});
    EXPECT_EQ(cpu_exec_instruction(), cb[t]) << "cb " << std::hex << t;
    EXPECT_EQ(cpu_pc, code_address + 2);
  }
}

// For every opcode that does not jump, the interpreter moves PC by the length the
// disassembler gives; for every opcode the disassembler's cycles are the condition-holds count.
TEST_F(CpuTest, Disassembler_LengthAndCyclesAgreeWithExecution) {
  MARVELO_NEED_SHARED(published_timing);
  cpu_opcode_grid normal{}, cb{};
  ASSERT_TRUE(read_published_timing(normal, cb));
  for (int op = 0; op < 256; ++op) {
    if (op == 0x10 || is_missing(uint8_t(op))) continue;
    SetUp();
    load({uint8_t(op), 0x00, 0xC0});
    char text[cpu_text_size];
    // Starting from -1 makes an output that the disassembler fails to write show up as a mismatch.
    int32_t length = -1, cycles = -1;
    cpu_disassemble(code_address, text, &length, &cycles);
    const int32_t taken = taken_cycles(uint8_t(op));
    // HALT has no published count, and 0xCB is followed here by 0x00, a register rotate that takes
    // 2.
    const int32_t expected_cycles = op == 0x76   ? 1
                                    : op == 0xCB ? 2
                                    : taken > 0  ? taken
                                                 : normal[op];
    EXPECT_EQ(cycles, expected_cycles) << std::hex << op << " " << text;
    // These set PC themselves, so its movement says nothing about their length. The last term
    // matches the eight RST opcodes, such as 0xFF & 0xC7 = 0xC7.
    const bool jumps = taken > 0 || op == 0x18 || op == 0xC3 || op == 0xC9 || op == 0xCD ||
                       op == 0xD9 || op == 0xE9 || (op & 0xC7) == 0xC7;
    if (jumps || op == 0x76) continue;
    cpu_exec_instruction();
    EXPECT_EQ(cpu_pc, code_address + length) << std::hex << op << " " << text;
  }
}

struct text_case {
  std::vector<uint8_t> bytes;
  uint16_t address;
  const char* text;
  int32_t length, cycles;
};

// Relative jumps are shown as targets, counted from the next instruction: 0xC000 + 2 + 5 = 0xC007,
// and 0xFFF0 + 2 + 0x7F wraps to 0x0071. Stack offsets are printed as signed decimals, so 0xFE is
// -2. Conditional instructions list the cycles for a condition that holds.
const text_case text_cases[] = {
    {{0x00}, 0xC000, "nop", 1, 1},
    {{0x08, 0x34, 0x12}, 0xC000, "ld ($1234), sp", 3, 5},
    {{0xC3, 0x50, 0x01}, 0xC000, "jp $0150", 3, 4},
    {{0x3E, 0x05}, 0xC000, "ld a, $05", 2, 2},
    {{0x7E}, 0xC000, "ld a, (hl)", 1, 2},
    {{0x70}, 0xC000, "ld (hl), b", 1, 2},
    {{0x41}, 0xC000, "ld b, c", 1, 1},
    {{0x01, 0xCD, 0xAB}, 0xC000, "ld bc, $abcd", 3, 3},
    {{0x39}, 0xC000, "add hl, sp", 1, 2},
    {{0x33}, 0xC000, "inc sp", 1, 2},
    {{0x1B}, 0xC000, "dec de", 1, 2},
    {{0x34}, 0xC000, "inc (hl)", 1, 3},
    {{0x2D}, 0xC000, "dec l", 1, 1},
    {{0x36, 0xFF}, 0xC000, "ld (hl), $ff", 2, 3},
    {{0x80}, 0xC000, "add a, b", 1, 1},
    {{0x9E}, 0xC000, "sbc a, (hl)", 1, 2},
    {{0xA6}, 0xC000, "and (hl)", 1, 2},
    {{0xD6, 0x10}, 0xC000, "sub a, $10", 2, 2},
    {{0xFE, 0xFF}, 0xC000, "cp $ff", 2, 2},
    {{0x20, 0x05}, 0xC000, "jr nz, $c007", 2, 3},
    {{0x38, 0xFE}, 0xC000, "jr c, $c000", 2, 3},
    {{0xD8}, 0xC000, "ret c", 1, 5},
    {{0xF1}, 0xC000, "pop af", 1, 3},
    {{0xC5}, 0xC000, "push bc", 1, 4},
    {{0xCA, 0x00, 0x40}, 0xC000, "jp z, $4000", 3, 4},
    {{0xDC, 0x34, 0x12}, 0xC000, "call c, $1234", 3, 6},
    {{0xE4, 0x34, 0x12}, 0xC000, "call nz, $1234", 3, 6},
    {{0xEF}, 0xC000, "rst $28", 1, 4},
    {{0xE0, 0x05}, 0xC000, "ld ($ff05), a", 2, 3},
    {{0xF0, 0x44}, 0xC000, "ld a, ($ff44)", 2, 3},
    {{0xE2}, 0xC000, "ld ($ff00 + c), a", 1, 2},
    {{0xF2}, 0xC000, "ld a, ($ff00 + c)", 1, 2},
    {{0xEA, 0x00, 0xC0}, 0xC000, "ld ($c000), a", 3, 4},
    {{0xFA, 0x00, 0xC0}, 0xC000, "ld a, ($c000)", 3, 4},
    {{0xE8, 0x34}, 0xC000, "add sp, 52", 2, 4},
    {{0xE8, 0xFE}, 0xC000, "add sp, -2", 2, 4},
    {{0xF8, 0xFE}, 0xC000, "ld hl, sp + -2", 2, 3},
    {{0xF9}, 0xC000, "ld sp, hl", 1, 2},
    {{0xE9}, 0xC000, "jp hl", 1, 1},
    {{0x22}, 0xC000, "ld (hl+), a", 1, 2},
    {{0x3A}, 0xC000, "ld a, (hl-)", 1, 2},
    {{0x76}, 0xC000, "halt", 1, 1},
    {{0xFB}, 0xC000, "ei", 1, 1},
    {{0x10}, 0xC000, "stop", 1, 0},
    {{0xD3}, 0xC000, "<unk-inst>", 0, 0},
    {{0xCB, 0x7C}, 0xC000, "bit 7, h", 2, 2},
    {{0xCB, 0x46}, 0xC000, "bit 0, (hl)", 2, 3},
    {{0xCB, 0x36}, 0xC000, "swap (hl)", 2, 4},
    {{0xCB, 0x86}, 0xC000, "res 0, (hl)", 2, 4},
    {{0xCB, 0xFF}, 0xC000, "set 7, a", 2, 2},
    {{0xCB, 0x1A}, 0xC000, "rr d", 2, 2},
    {{0x18, 0x7F}, 0xFFF0, "jr $0071", 2, 3},
};

TEST_F(CpuTest, Disassembler_TextsLengthsAndCycles) {
  for (const text_case& c : text_cases) {
    SCOPED_TRACE(c.text);
    uint16_t address = c.address;
    for (uint8_t byte : c.bytes) mem_writeb(address++, byte);
    char text[cpu_text_size];
    int32_t length = -1, cycles = -1;
    cpu_disassemble(c.address, text, &length, &cycles);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(cycles, c.cycles);
  }
}

// Bytes in the ROM image at 0x0000 and 0x0150, read through the mapper.
TEST_F(CpuTest, Disassembler_ReadsOperandsAcrossTheAddressWrap) {
  // The cartridge is loaded once for the whole suite, so patched ROM bytes must be put back for
  // the tests that follow.
  const uint8_t saved0 = mem_rom[0], saved1 = mem_rom[1];
  char text[cpu_text_size];
  int32_t length = 0, cycles = 0;
  mem_rom[0] = 0x18;
  mem_rom[1] = 0x80;
  // The offset 0x80 is -128, so the target 0x0002 - 0x80 wraps to 0xFF82.
  cpu_disassemble(0x0000, text, &length, &cycles);
  EXPECT_STREQ(text, "jr $ff82");
  mem_rom[0] = 0x7C;
  mem_io[0xFF] = 0xCB;  // 0xFFFF is IE
  // The prefix 0xCB is fetched from the top address and its second byte, 0x7C, from 0x0000.
  cpu_disassemble(0xFFFF, text, &length, &cycles);
  EXPECT_STREQ(text, "bit 7, h");
  EXPECT_EQ(length, 2);
  mem_rom[0] = saved0;
  mem_rom[1] = saved1;
}

struct trace_case {
  std::vector<uint8_t> bytes;
  uint16_t address;
  const char* line;
};

// The count is in clock cycles, four per machine cycle, so JP's 4 prints as 16. The text is padded
// to 16 columns; the 17 characters of the 0xE2 case leave no gap before the count. An unknown
// opcode has neither padding nor count.
const trace_case trace_cases[] = {
    {{0xC3, 0x50, 0x01}, 0xC150, "c150   c35001  jp $0150        16\n"},
    {{0x3E, 0x05}, 0xC200, "c200   3e05    ld a, $05       8\n"},
    {{0x7E}, 0xC500, "c500   7e      ld a, (hl)      8\n"},
    {{0xE2}, 0xC000, "c000   e2      ld ($ff00 + c), a8\n"},
    {{0x10}, 0xC000, "c000   10      stop            0\n"},
    {{0xD3}, 0xC000, "c000   d3      <unk-inst>\n"},
};

TEST_F(CpuTest, Trace_LineHasAddressBytesPaddedTextAndClockCycles) {
  for (const trace_case& c : trace_cases) {
    SCOPED_TRACE(c.line);
    uint16_t address = c.address;
    for (uint8_t byte : c.bytes) mem_writeb(address++, byte);
    console io;
    cpu_print_instruction(c.address);
    EXPECT_EQ(io.output(), c.line);
  }
}

}  // namespace
}  // namespace cpu_test
