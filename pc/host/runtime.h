// The virtual PC run on real time in the user's terminal: the screen is brought up to date
// while the program draws and before the process sleeps in a wait for a key, keys typed
// reach the BIOS buffer, and the terminal is given back however the program ends.
#ifndef PC_HOST_RUNTIME_H
#define PC_HOST_RUNTIME_H

#include <poll.h>

#include "pc/host/tty_screen.h"
#include "pc/virtual/vpc.h"

struct HostConfig {
    const char *tty_path = "/dev/tty";
    // Called each time the host is about to sleep while the program waits for a key: the
    // terminal then shows the screen as it is.
    void (*on_wait)() = nullptr;
    // A serial line whose far end lives outside the machine (a TCP connection, a device):
    // the sleep also ends when its descriptor is ready. Beside it, the sleep ends when the
    // machine says it has something to do (vpc_next_work_us), so that the program is there
    // for each byte.
    struct pollfd (*far_end_descriptor)() = nullptr;
    // With it, a terminating signal (SIGINT, SIGTERM, SIGHUP, ...) ends the program at its
    // next call into the machine rather than in the handler, so that this runs outside it:
    // after the terminal is given back, before the signal's own end. What must be on disk
    // (a log being written) goes there.
    void (*before_signal_end)(int sig) = nullptr;
    // The program's concealed cells drawn visibly into a copy of the screen; with one, F2
    // shows and hides them (it does not reach the program). revealed: shown from the start.
    void (*reveal)(uint16_t *cells, int rows, int columns) = nullptr;
    bool revealed = false;
    // A picture of the page of its own in place of the program's (--picture=videotex).
    HostPicture picture = {nullptr, nullptr, nullptr};
    // The terminal's interrupt character (Ctrl-C) ends the program as SIGINT does, instead
    // of being a key.
    bool interrupt_ends = false;
    // F3 typed behind other keys ends the program at once: the keys before it, still waiting
    // in the host's queue and the BIOS buffer, are dropped.
    bool f3_drops_type_ahead = false;
    // Whether the program draws for a monochrome display, asked at each refresh (mode 7
    // always is one).
    bool (*mono_screen)() = nullptr;
};

// The machine PAGINO runs on: real time, an 80x25 colour screen, the local time of day.
VpcMachine host_pagino_machine();

// Hooks into the booted virtual PC. The terminal is opened at the first refresh, so a
// program that never uses the screen runs without one.
void host_start(const HostConfig &config);
// Gives the terminal back (also done at exit and on a fatal signal).
void host_stop();

// Sends the whole screen again at the next refresh.
void host_redraw_all();

#endif
