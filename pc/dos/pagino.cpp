// PAGINO.COM: the replay program on a real PC.
#include "replay/replay_driver.h"

extern "C" const bool kz_program_needs_fpu = false;

int main(int argc, char **argv)
{
    return pagino_main(argc, argv);
}
