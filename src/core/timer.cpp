#include "core/timer.hpp"

void timer_tick(int32_t) {}
uint8_t timer_read(uint8_t) { return 0; }
void timer_write(uint8_t, uint8_t) {}
