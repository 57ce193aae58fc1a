// The files of one exported page, made from its captured screen alone: the pages of an
// export are encoded apart from each other, on as many threads as the machine has cores,
// and what a page's files hold does not depend on which thread made them or when.
#ifndef PC_EXPORT_PAGE_FILES_H
#define PC_EXPORT_PAGE_FILES_H

#include <functional>
#include <string>
#include <vector>

#include "pc/export/captured_screen.h"
#include "pc/export/console_font.h"
#include "pc/export/staged_directory.h"

struct PageFile {
    std::string name;    // "pagina-001.png"
    std::string bytes;
};

// PNG, then the GIF when something on the page flashes, then the text; false with a message
// when a picture cannot be made.
bool page_files(size_t number, const CapturedScreen &screen, const ConsoleFont &font, std::vector<PageFile> &files,
                std::string &error);
// The names page_files gives page `number`, known before it is encoded.
std::vector<std::string> page_file_names(size_t number, const CapturedScreen &screen);

// The threads an export encodes on: PAGINO_THREADS when it is a number from 1, else the
// machine's cores.
unsigned export_threads();

// Encodes pages[i] as page first_number + i and writes its files into `dir`, on `threads`
// threads; `done` is told, on one thread at a time, each time a page is written. Stops at
// the first fault (the first page's, counted from the front, of those that failed) or when
// `stop` says so, and returns false; `error` is then empty when `stop` ended it.
bool stage_pages(StagedDirectory &dir, const std::vector<CapturedScreen> &pages, size_t first_number, const ConsoleFont &font,
                 unsigned threads, const std::function<void(size_t written)> &done, bool (*stop)(), std::string &error);

#endif
