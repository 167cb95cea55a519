#pragma once
#include <cstdint>

// Both cycle counters back to 0, as at program start; called before the power-on writes.
void timer_reset();
void timer_tick(int32_t clock_cycles);
uint8_t timer_read(uint8_t index);
void timer_write(uint8_t index, uint8_t value);
