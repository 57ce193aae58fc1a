// The VGA-style 8 x 16 console font the pictures are drawn with, read from its PSF file.
#ifndef PC_EXPORT_CONSOLE_FONT_H
#define PC_EXPORT_CONSOLE_FONT_H

#include <stdint.h>

#include <string>

// Debian's console-data package: 256 glyphs in code page 437 order.
constexpr const char CONSOLE_FONT_PATH[] = "/usr/share/consolefonts/default8x16.psf.gz";
constexpr const char CONSOLE_FONT_PACKAGE[] = "console-data";

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

struct ConsoleFont {
    // One byte a scan line, the leftmost pixel in bit 7.
    uint8_t glyphs[256][GLYPH_HEIGHT];
};

// Reads a PSF (version 1 or 2) font of at least 256 glyphs of 8 x 16, gzip-compressed or
// not. false with a Dutch message naming the file when it cannot, and the package to
// install when there is no such file.
bool console_font_load(const char *path, ConsoleFont &font, std::string &error);

#endif
