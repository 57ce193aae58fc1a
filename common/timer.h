// A single tick timer on the BIOS clock (18.2 ticks a second) that survives midnight.
#ifndef COMMON_TIMER_H
#define COMMON_TIMER_H

#include <stdint.h>

void timer_start(double seconds);
int16_t timer_expired();
void timer_wait(double seconds);

#endif
