// The port tester's report on standard output.
#ifndef PORTTEST_REPORT_H
#define PORTTEST_REPORT_H

#include "porttest/report_text.h"

// The program's main, for whichever platform starts it.
int linkora_main(int argc, char **argv);

#endif
