#pragma once
#include <cstdint>

void timer_tick(int32_t clock_cycles);
uint8_t timer_read(uint8_t index);
void timer_write(uint8_t index, uint8_t value);
