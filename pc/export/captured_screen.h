// One text screen as PAGINO left it at a wait for a key: what the exports are made of.
#ifndef PC_EXPORT_CAPTURED_SCREEN_H
#define PC_EXPORT_CAPTURED_SCREEN_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/picture/videotex_page.h"

struct CapturedScreen {
    int rows = 0;
    int columns = 0;
    bool mono = false;             // drawn for a monochrome display
    std::vector<uint16_t> cells;   // rows x columns, character low, attribute high
    std::string first_line;        // of the page's text (UTF-8), empty when it has none
    // The page in the Videotex picture, when the export draws that (concealed cells already
    // shown where it reveals them); null: the PC picture, the cells above.
    std::shared_ptr<const VtScreen> videotex;

    uint8_t character(int row, int col) const { return (uint8_t)cells[(size_t)(row * columns + col)]; }
    uint8_t attribute(int row, int col) const { return (uint8_t)(cells[(size_t)(row * columns + col)] >> 8); }
    // A 40-column screen's cells are twice as wide as an 80-column screen's.
    bool wide_cells() const { return columns <= 40; }
    bool has_flashing() const
    {
        if (videotex) return videotex->flashes;
        for (uint16_t cell : cells) {
            if (cell & 0x8000) return true;
        }
        return false;
    }
};

#endif
