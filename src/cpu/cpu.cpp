#include "cpu/cpu.hpp"

void cpu_init() {}
void cpu_trigger_irq(unsigned) {}
int cpu_get_state(uint8_t*) { return cpu_state_size; }
void cpu_set_state(const uint8_t*) {}
int32_t cpu_exec_instruction() { return 1; }
void cpu_disassemble(uint16_t, char* text, int32_t* length, int32_t* cycles) {
  text[0] = 0;
  *length = 1;
  *cycles = 1;
}
void cpu_print_instruction(uint16_t) {}
