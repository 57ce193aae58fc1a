// A log that PAGINO could not read to its end: PAGINO takes a failed read for the end of
// the file, the Linux fronts say what happened.
#ifndef PC_TEXTS_LOG_READ_ERROR_H
#define PC_TEXTS_LOG_READ_ERROR_H

#include <stddef.h>

#include <string>

// A log's pages are counted at its form feeds: a page begins after each; the bytes before
// the first belong to page 1.
size_t log_page_breaks(const char *bytes, size_t n);
// The form feeds in the first `up_to` bytes of the log at `path` (negative: all of it);
// reading may stop once the count is past `enough`, which it then still is. 0 when it
// cannot be read.
size_t log_file_page_breaks(const char *path, long up_to, size_t enough = (size_t)-1);

// The page in which reading `path` stopped at byte `offset`.
size_t log_page_at(const char *path, long offset);

// "Kan KZ.LOG niet verder lezen dan pagina 48: invoer/uitvoerfout"
std::string log_read_error_message(const char *path, size_t page, int error);

#endif
