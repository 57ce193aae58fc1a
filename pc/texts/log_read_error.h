// A log that PAGINO could not read to its end: PAGINO takes a failed read for the end of
// the file, the Linux fronts say what happened.
#ifndef PC_TEXTS_LOG_READ_ERROR_H
#define PC_TEXTS_LOG_READ_ERROR_H

#include <stddef.h>

#include <string>

// The page in which reading `path` stopped at byte `offset` (a page begins after each form
// feed; the bytes before the first belong to page 1).
size_t log_page_at(const char *path, long offset);

// "Kan KZ.LOG niet verder lezen dan pagina 48: invoer/uitvoerfout"
std::string log_read_error_message(const char *path, size_t page, int error);

#endif
