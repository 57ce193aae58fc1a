// The port tester's report on standard output.
#ifndef PORTTEST_REPORT_H
#define PORTTEST_REPORT_H

// The version the title shows.
#define LINKORA_VERSION "1.2a"

// The program's main, for whichever platform starts it.
int linkora_main(int argc, char **argv);

#endif
