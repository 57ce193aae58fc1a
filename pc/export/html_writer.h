// Every page in one self-contained HTML file: a list of the pages, then each screen in its
// colours as selectable text, flashing by CSS alone.
#ifndef PC_EXPORT_HTML_WRITER_H
#define PC_EXPORT_HTML_WRITER_H

#include <string>
#include <vector>

#include "pc/export/captured_screen.h"

// title: what the pages are of (the log's name, in whatever encoding the file system has
// it: shown as UTF-8). The list of pages names each by its first line of text ("Pagina n"
// when it has none), followed by what page_titles calls it where the log was made of
// frames that have a page number or name (none: empty, or an empty title). Page n (from 1)
// has the anchor "pagina-NNN" and its screen the class "scherm".
// A page captured in the Videotex picture shows that picture.
std::string html_document(const std::string &title, const std::vector<CapturedScreen> &pages,
                          const std::vector<std::string> &page_titles = std::vector<std::string>());

// "pagina-001" for page 1: the name of a page's files and its anchor.
std::string page_name(size_t page_number);

#endif
