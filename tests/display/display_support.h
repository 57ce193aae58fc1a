// Shared by the frame and renderer tests: a booted machine with the screen opened, and
// readers for its cells.
#ifndef TESTS_DISPLAY_SUPPORT_H
#define TESTS_DISPLAY_SUPPORT_H

#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "console/screen.h"
#include "pc/virtual/vpc.h"

inline void open_screen_on(const VpcMachine &machine, const char *scherm = nullptr)
{
    if (scherm == nullptr) {
        unsetenv("SCHERM");
    } else {
        setenv("SCHERM", scherm, 1);
    }
    vpc_boot(machine);
    screen_open();
}

inline VpcMachine machine_in_mode(uint8_t mode)
{
    VpcMachine m;
    m.start_video_mode = mode;
    return m;
}

inline std::string text_at(int row, int col, int count)
{
    std::string s;
    for (int c = col; c < col + count; ++c) s += (char)(vpc_cell(row, c) & 0xFF);
    return s;
}

inline uint8_t glyph_at(int row, int col) { return (uint8_t)vpc_cell(row, col); }
inline uint8_t attribute_at(int row, int col) { return (uint8_t)(vpc_cell(row, col) >> 8); }

// The attributes of a run of cells, all equal to `attribute`?
inline bool attributes_are(int row, int col, int count, uint8_t attribute)
{
    for (int c = col; c < col + count; ++c) {
        if (attribute_at(row, c) != attribute) return false;
    }
    return true;
}

inline std::string blanks(int count) { return std::string((size_t)count, ' '); }

#endif
