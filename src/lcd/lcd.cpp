/*
 * Holds the LCD's shared state; the drawing functions here render nothing.
 */
#include "lcd/lcd.hpp"

int32_t lcd_cycles_left = 0;
uint8_t lcd_window_line = 0;
int lcd_frame_end_flag = 0;
uint16_t* lcd_frame_buffer = nullptr;
void lcd_init() {}
void lcd_begin() {}
void lcd_tick(int32_t, int) { lcd_frame_end_flag = 1; }
// Returns null until lcd_frame_buffer is assigned.
uint16_t* lcd_draw_init() { return lcd_frame_buffer; }
void lcd_draw_line() {}
void lcd_copy_to_buffer(uint16_t*, int) {}
