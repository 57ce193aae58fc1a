// The terminal program: command line, the modem and its dial, and the session, each byte
// drawn as it arrives and kept in the log.
#ifndef TERMINAL_TERMINAL_DRIVER_H
#define TERMINAL_TERMINAL_DRIVER_H

#include <stdint.h>

// The program's main, for whichever platform starts it.
int verbindo_main(int argc, char **argv);

// Writes out what the log holds so far, touching nothing else: for a front that ends the
// program on a signal.
void verbindo_flush_log();

// For a front that reads the command line before the program does: 1 when the program takes
// the argument as one of its options (/S..., /C1../C4, /B and a speed it knows), else 0; and
// the program's refusal of a log that exists (exists nonzero) or cannot be made, naming it.
int16_t verbindo_takes_option(const char *argument);
// Keys the program sends before it hangs up on F3 (a service's log-off; "#" is the send
// key); the text must last the run. None by default.
void verbindo_set_log_off(const char *keys);
void verbindo_refuse_log(const char *name, int16_t exists);

#endif
