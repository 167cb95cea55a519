/*
 * Drives the timer with short scripts of ticks and register writes and compares TIMA, DIV and the
 * interrupt request with the expected values. Each timer_case holds a list of op steps, built with
 * tick, write, ticks and join, and one loop plays them all from the same cleared state. The
 * remaining tests cover the power-on phase, timer_set_divider and access through the memory bus.
 */
#include <vector>

#include "core/machine_fixture.hpp"

namespace {

using TimerTest = machine_test;

constexpr uint8_t timer_irq_bit = 0x04;

// One step of a timer script: a tick of some clock cycles or a register write through the timer.
struct op {
  // The kind decides how the rest is read: value is a number of clock cycles for a tick and the
  // byte to store for a write, while index matters only for a write.
  enum { tick, write } kind;
  int32_t value;
  uint8_t index = 0;
};

op tick(int32_t clock_cycles) { return {op::tick, clock_cycles}; }
op write(uint8_t index, uint8_t value) { return {op::write, value, index}; }

// Splitting a span into small steps checks that the phase is carried from one timer_tick call to
// the next, which a single long tick would not show.
std::vector<op> ticks(int count, int32_t clock_cycles) {
  return std::vector<op>(count, tick(clock_cycles));
}

struct timer_case {
  const char* name;
  std::vector<op> ops;
  uint8_t tima, div;
  bool irq;
};

// The first list is taken by value, so a shared prefix such as overflow_setup stays unchanged for
// the next case.
std::vector<op> join(std::vector<op> a, const std::vector<op>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// From a divider of 0. TIMA counts the falling edges of divider bit 3 (TAC 5), 5 (6), 7 (7)
// or 9 (4); DIV is the divider's high byte.
const std::vector<op> overflow_setup = {write(io_tma, 0xAB), write(io_tima, 0xFF),
                                        write(io_tac, 0x05)};
// Expected values follow from the divider. A tick of 70224 at TAC 4 passes 68 multiples of 1024,
// and 70224 - 65536 = 4688 = 0x1250 leaves DIV at 0x12. With TMA 0xFE and TIMA 0xFF, 52 cycles
// overflow at 16, reload at 20, count to 0xFF at 32, overflow again at 48 and reload at 52. A DIV
// write at divider 8 drops bit 3 from 1 to 0 and so counts one, while at divider 4 the bit is
// already 0.
const std::vector<timer_case> timer_cases = {
    {"16-cycle rate, three 4-cycle steps", join({write(io_tac, 0x05)}, ticks(3, 4)), 0, 0, false},
    {"16-cycle rate, four 4-cycle steps", join({write(io_tac, 0x05)}, ticks(4, 4)), 1, 0, false},
    {"24 cycles, then 4", {write(io_tac, 0x05), tick(24), tick(4)}, 1, 0, false},
    {"32 cycles give two", {write(io_tac, 0x05), tick(24), tick(4), tick(4)}, 2, 0, false},
    {"one step covering two edges counts both", {write(io_tac, 0x05), tick(40)}, 2, 0, false},
    {"one step covering four edges", {write(io_tac, 0x05), tick(64)}, 4, 0, false},
    {"1024-cycle rate just short", join({write(io_tac, 0x04)}, ticks(255, 4)), 0, 3, false},
    {"1024-cycle rate reached", join({write(io_tac, 0x04)}, ticks(256, 4)), 1, 4, false},
    {"64-cycle rate", join({write(io_tac, 0x06)}, ticks(32, 4)), 2, 0, false},
    {"256-cycle rate", join({write(io_tac, 0x07)}, ticks(128, 4)), 2, 2, false},
    {"stopped timer counts nothing", join({write(io_tac, 0x01)}, ticks(100, 4)), 0, 1, false},
    {"a step longer than the divider's whole cycle", {write(io_tac, 0x04), tick(70224)}, 68, 0x12,
     false},
    // Overflow: TIMA reads 0 for one machine cycle, then TMA and the interrupt.
    {"overflow reads 0 in its first machine cycle", join(overflow_setup, {tick(16)}), 0, 0, false},
    {"overflow reloads TMA and requests in the next", join(overflow_setup, {tick(16), tick(4)}),
     0xAB, 0, true},
    {"overflow and reload in one step", join(overflow_setup, {tick(20)}), 0xAB, 0, true},
    {"two overflows in one step",
     {write(io_tma, 0xFE), write(io_tima, 0xFF), write(io_tac, 0x05), tick(52)}, 0xFE, 0, true},
    {"TIMA write in the zero cycle cancels reload and interrupt",
     join(overflow_setup, {tick(16), write(io_tima, 0x42), tick(8)}), 0x42, 0, false},
    {"TIMA write in the reload cycle is lost",
     join(overflow_setup, {tick(20), write(io_tima, 0x42)}), 0xAB, 0, true},
    {"TIMA write after the reload cycle is taken",
     join(overflow_setup, {tick(24), write(io_tima, 0x42)}), 0x42, 0, true},
    {"TMA write in the zero cycle is what the reload loads",
     join(overflow_setup, {tick(16), write(io_tma, 0x66), tick(4)}), 0x66, 0, true},
    {"TMA write in the reload cycle reaches TIMA too",
     join(overflow_setup, {tick(20), write(io_tma, 0x55)}), 0x55, 0, true},
    {"TMA write after the reload cycle leaves TIMA",
     join(overflow_setup, {tick(24), write(io_tma, 0x55)}), 0xAB, 0, true},
    // DIV and TAC writes that make the counted bit fall count one.
    {"DIV write while the counted bit is 1", {write(io_tac, 0x05), tick(8), write(io_div, 0)}, 1,
     0, false},
    {"DIV write while the counted bit is 0", {write(io_tac, 0x05), tick(4), write(io_div, 0)}, 0,
     0, false},
    {"DIV write with the timer stopped", {write(io_tac, 0x01), tick(8), write(io_div, 0)}, 0, 0,
     false},
    {"DIV write restarts the edges",
     {write(io_tac, 0x05), tick(12), write(io_div, 0), tick(12)}, 1, 0, false},
    {"the next edge 16 cycles after a DIV write",
     {write(io_tac, 0x05), tick(12), write(io_div, 0), tick(16)}, 2, 0, false},
    {"DIV write that overflows TIMA", join(overflow_setup, {tick(8), write(io_div, 0), tick(4)}),
     0xAB, 0, true},
    {"TAC stopping while the counted bit is 1", {write(io_tac, 0x05), tick(8), write(io_tac, 0x01)},
     1, 0, false},
    {"TAC stopping while the counted bit is 0", {write(io_tac, 0x05), tick(4), write(io_tac, 0x01)},
     0, 0, false},
    {"TAC selecting a bit that is 0 while the old is 1",
     {write(io_tac, 0x05), tick(8), write(io_tac, 0x06)}, 1, 0, false},
    {"TAC selecting a bit that is 1 as well",
     {write(io_tac, 0x04), tick(520), write(io_tac, 0x05)}, 0, 2, false},
    {"TAC starting while the counted bit is 1", {tick(8), write(io_tac, 0x05)}, 0, 0, false},
    {"TIMA write keeps the phase",
     {write(io_tac, 0x05), tick(12), write(io_tima, 0x10), tick(4)}, 0x11, 0, false},
    {"DIV every 256 cycles", ticks(65, 4), 0, 1, false},
    {"one tick counts every DIV step it covers", {tick(600)}, 0, 2, false},
    {"DIV write clears it and restarts its period",
     {tick(4), tick(100), write(io_div, 0x77), tick(252)}, 0, 0, false},
    {"DIV after a full period from the write",
     {tick(4), tick(100), write(io_div, 0x77), tick(256)}, 0, 1, false},
};

TEST_F(TimerTest, Scripts_CountTimaAndDivLikeTheHardware) {
  for (const timer_case& c : timer_cases) {
    SCOPED_TRACE(c.name);
    // The cases share one timer, so everything a script can change is put back first. TAC is
    // cleared before TIMA and TMA are written, so that the timer is stopped during the
    // preparation.
    timer_reset();
    mem_io[io_div] = 0;
    mem_io[io_tac] = 0;
    timer_write(io_tima, 0);
    timer_write(io_tma, 0);
    timer_write(io_tac, 0);
    // Cleared after the preparing writes, so that a request seen at the end comes from the script
    // itself.
    mem_io[io_if] = 0;
    for (const op& o : c.ops) {
      if (o.kind == op::tick) timer_tick(o.value);
      if (o.kind == op::write) timer_write(o.index, static_cast<uint8_t>(o.value));
    }
    EXPECT_EQ(timer_read(io_tima), c.tima);
    EXPECT_EQ(timer_read(io_div), c.div);
    // Only the timer's own bit is examined; other request bits in IF don't affect the result.
    EXPECT_EQ((mem_io[io_if] & timer_irq_bit) != 0, c.irq);
  }
}

// The boot ROM hands over with the 16-bit divider at 0xABCC: DIV turns 0xAC 52 cycles later.
TEST_F(TimerTest, PowerOn_DivStepsAtTheBootRomsPhase) {
  EXPECT_EQ(mem_readb(0xFF04), 0xAB);
  // 0xABCC + 48 = 0xABFC, still four cycles short of the carry into the high byte.
  timer_tick(48);
  EXPECT_EQ(mem_readb(0xFF04), 0xAB);
  timer_tick(4);
  EXPECT_EQ(mem_readb(0xFF04), 0xAC);
}

TEST_F(TimerTest, SetDivider_PlacesDivAndTimaInTheirPeriods) {
  // TIMA and TAC are stored directly in mem_io, so no register write can count an edge before the
  // divider is placed.
  mem_io[io_tima] = 0;
  mem_io[io_tac] = 0x05;  // 16-cycle rate, running
  timer_set_divider(0x1234);
  EXPECT_EQ(timer_read(io_div), 0x12);
  // 0x1234 + 8 = 0x123C still has bit 3 set; four more cycles give 0x1240, where the bit falls and
  // TIMA counts.
  timer_tick(8);
  EXPECT_EQ(timer_read(io_tima), 0) << "0x1234 is 4 cycles into a 16-cycle period";
  timer_tick(4);
  EXPECT_EQ(timer_read(io_tima), 1);
  // 0x1240 + 188 = 0x12FC, so DIV holds until the next four cycles reach 0x1300.
  timer_tick(188);
  EXPECT_EQ(timer_read(io_div), 0x12);
  timer_tick(4);
  EXPECT_EQ(timer_read(io_div), 0x13);
}

TEST_F(TimerTest, Registers_ReachTheTimerThroughTheIoPage) {
  mem_writeb(0xFF06, 0x42);
  mem_writeb(0xFF05, 0x41);
  // TAC is written last, so that TIMA holds its start value when counting begins.
  mem_writeb(0xFF07, 0x05);
  EXPECT_EQ(mem_readb(0xFF06), 0x42);
  EXPECT_EQ(mem_readb(0xFF07), 0xFD);  // bits 3-7 unused
  // A span of 16 cycles contains exactly one falling edge of bit 3 whatever the starting phase, so
  // the power-on divider doesn't matter here and TIMA goes from 0x41 to 0x42.
  timer_tick(16);
  EXPECT_EQ(mem_readb(0xFF05), 0x42);
  // The written byte is ignored: storing 0x99 still leaves DIV at 0.
  mem_writeb(0xFF04, 0x99);
  EXPECT_EQ(mem_readb(0xFF04), 0);
}

}  // namespace
