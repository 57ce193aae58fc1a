// VERBINDO.COM: the terminal program on a real PC. Its serial driver's time limits count in
// double precision (x87).
#include "terminal/terminal_driver.h"

extern "C" const bool kz_program_needs_fpu = true;

int main(int argc, char **argv)
{
    return verbindo_main(argc, argv);
}
