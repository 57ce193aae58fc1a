// The log of a session: every byte received, as shown, into a file made new for it. It is
// written out at every form feed and at least once a second, so that little is lost
// whatever ends the program.
#ifndef TERMINAL_SESSION_LOG_H
#define TERMINAL_SESSION_LOG_H

#include <stdint.h>

// 0: created; 1: a file of that name exists already (left untouched); -1: cannot be created.
int16_t session_log_create(const char *name);
int16_t session_log_open();              // 1 while a log is being written
void session_log_put(uint8_t byte);
// 1 once a write has failed (the disk full, the device broken): the log holds every byte
// before that one, and no more is written.
int16_t session_log_failed();
// Writes out what waits when a second has passed since the last write; call it often.
void session_log_tick();
// Writes out what waits now; touches nothing but the file.
void session_log_flush();
void session_log_close();
// Closes the log and takes the file away again: nothing came of the session.
void session_log_discard();

#endif
