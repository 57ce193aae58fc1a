// A screen's glyphs as UTF-8 text, one line a row, trailing blanks removed.
#ifndef PC_EXPORT_TEXT_WRITER_H
#define PC_EXPORT_TEXT_WRITER_H

#include <string>

#include "pc/export/captured_screen.h"

// Code point of each cell as the terminal shows it in a one-column cell; a blank where the
// glyph does not show (drawn in its background colour, as concealed text is).
std::string screen_text_lines(const CapturedScreen &screen);

#endif
