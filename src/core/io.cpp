#include "core/io.hpp"

void (*io_serial_observer)(uint8_t) = nullptr;
void io_key_press(int, int) {}
uint8_t io_read(uint8_t) { return 0xFF; }
void io_write(uint8_t, uint8_t) {}
void io_init() {}
