// LINKORA.COM: the port tester on a real PC. Its timer counts in double precision (x87).
#include "porttest/report.h"

extern "C" const bool kz_program_needs_fpu = true;

int main(int argc, char **argv)
{
    return linkora_main(argc, argv);
}
