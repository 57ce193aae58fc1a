// The replay program: command line, log file, page index and the keys that walk it.
#ifndef REPLAY_REPLAY_DRIVER_H
#define REPLAY_REPLAY_DRIVER_H

#include <stdint.h>

// The pages the program's index holds: a log's pages after these cannot be reached.
const int16_t REPLAY_PAGE_INDEX_SIZE = 512;

// The program's main, for whichever platform starts it.
int pagino_main(int argc, char **argv);
int16_t beep();

#endif
