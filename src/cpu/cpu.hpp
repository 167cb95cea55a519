#pragma once
#include <cstdint>

constexpr int cpu_state_size = 14;

void cpu_init();
void cpu_trigger_irq(unsigned interrupt);
int cpu_get_state(uint8_t* record);
void cpu_set_state(const uint8_t* record);

// One step: interrupt check, then one instruction. Returns machine cycles.
int32_t cpu_exec_instruction();

void cpu_disassemble(uint16_t address, char* text, int32_t* length, int32_t* cycles);
void cpu_print_instruction(uint16_t address);
