// The time of day, hh:mm:ss, redrawn at every change of the BIOS tick count while the
// program waits for a key.
#ifndef CONSOLE_CLOCK_H
#define CONSOLE_CLOCK_H

#include <stdint.h>

int16_t clock_start(int16_t row, int16_t column);
void clock_update();

#endif
