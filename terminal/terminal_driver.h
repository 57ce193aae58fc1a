// The terminal program: command line, the modem and its dial, and the session, each byte
// drawn as it arrives and kept in the log.
#ifndef TERMINAL_TERMINAL_DRIVER_H
#define TERMINAL_TERMINAL_DRIVER_H

// The program's main, for whichever platform starts it.
int verbindo_main(int argc, char **argv);

// Writes out what the log holds so far, touching nothing else: for a front that ends the
// program on a signal.
void verbindo_flush_log();

#endif
