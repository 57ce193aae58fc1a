// The text screen layer: measurement (mode, size, colour, small screen, SCHERM), direct
// writes into text video memory, the BIOS cursor, and the saved-screen stack.
#ifndef CONSOLE_SCREEN_H
#define CONSOLE_SCREEN_H

#include <stdint.h>

void screen_open();
void screen_close();
void screen_measure();
void set_video_mode(int16_t mode);
void use_80_column_mode();
void use_40_column_mode();
int16_t screen_columns();
int16_t screen_is_mono();
int16_t screen_is_small();
int16_t is_small_screen_machine();
void screen_push();
void screen_pop();
void set_cursor(int16_t row, int16_t column);
void cursor_show();
void cursor_hide();
void set_attribute(int16_t attribute);
void put_char(uint8_t character);
void put_cell(int16_t row, int16_t column, int16_t attribute, uint8_t character);
void put_text(int16_t row, int16_t column, int16_t width, int16_t attribute, const char *text);
void put_chars(int16_t row, int16_t column, const char *text);
void screen_clear();
void screen_clear_with(int16_t attribute);

#endif
