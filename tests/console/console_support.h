// Shared by the console tests: a machine booted from a description, SCHERM as a case wants it.
#ifndef TESTS_CONSOLE_SUPPORT_H
#define TESTS_CONSOLE_SUPPORT_H

#include <stdlib.h>

#include <string>

#include "pc/virtual/vpc.h"

inline void boot_with_scherm(const VpcMachine &machine, const char *scherm)
{
    if (scherm == nullptr) {
        unsetenv("SCHERM");
    } else {
        setenv("SCHERM", scherm, 1);
    }
    vpc_boot(machine);
}

inline std::string row_text(int row, int from, int count)
{
    std::string s;
    for (int c = from; c < from + count; ++c) s += (char)(vpc_cell(row, c) & 0xFF);
    return s;
}

inline int row_attribute(int row, int col) { return vpc_cell(row, col) >> 8; }

#endif
