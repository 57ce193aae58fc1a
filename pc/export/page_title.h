// The first line of text of the page PAGINO shows, from its page store: what the export's
// page list names a page by.
#ifndef PC_EXPORT_PAGE_TITLE_H
#define PC_EXPORT_PAGE_TITLE_H

#include <string>

// UTF-8, without the blanks around it; empty when the page has no text. Mosaic cells are
// no text; concealed text counts only when revealed, and on a colour screen text drawn in
// its background colour does not count.
std::string page_first_line(bool revealed, bool mono);

#endif
