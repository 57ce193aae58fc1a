// The export's files of a page in the Videotex picture: the page alone as a picture, its
// text, and its screen in the HTML.
#ifndef PC_EXPORT_VIDEOTEX_EXPORT_H
#define PC_EXPORT_VIDEOTEX_EXPORT_H

#include <string>

#include "pc/export/screen_raster.h"
#include "pc/picture/videotex_page.h"

// A flashing cell shows three parts of a second, then is hidden for one.
constexpr int VT_FLASH_SHOWN_MS = 750;
constexpr int VT_FLASH_HIDDEN_MS = 250;

IndexedImage videotex_image(const VtScreen &screen, bool flash_visible, bool revealed);
// The page's rows as UTF-8, trailing blanks removed; flashing text as shown.
std::string videotex_text_lines(const VtScreen &screen, bool revealed);
// The page as a block of HTML (class "scherm vt"), flashing by CSS.
std::string videotex_screen_html(const VtScreen &screen, bool revealed);
// The style rules videotex_screen_html needs.
extern const char VIDEOTEX_HTML_STYLE[];

#endif
