// Idle work: up to four functions that a waiting program runs, one per call of idle_run.
#ifndef COMMON_IDLE_H
#define COMMON_IDLE_H

#include <stdint.h>

typedef void (*IdleCallback)();

int16_t idle_register(IdleCallback callback);
int16_t idle_unregister(IdleCallback callback);
int16_t idle_run();

#endif
