#include "pc/texts/log_read_error.h"

#include <stdio.h>

#include "pc/texts/error_text.h"
#include "pc/texts/catalogue.h"

size_t log_page_breaks(const char *bytes, size_t n)
{
    size_t breaks = 0;
    for (size_t i = 0; i < n; ++i) breaks += bytes[i] == '\x0C';
    return breaks;
}

size_t log_file_page_breaks(const char *path, long up_to, size_t enough)
{
    size_t breaks = 0;
    FILE *f = fopen(path, "rb");
    if (f == nullptr) return 0;
    char buf[65536];
    long left = up_to;
    size_t n;
    while (breaks <= enough && left != 0 &&
           (n = fread(buf, 1, left > 0 && left < (long)sizeof buf ? (size_t)left : sizeof buf, f)) > 0) {
        breaks += log_page_breaks(buf, n);
        if (left > 0) left -= (long)n;
    }
    fclose(f);
    return breaks;
}

size_t log_page_at(const char *path, long offset)
{
    const size_t breaks = offset > 0 ? log_file_page_breaks(path, offset) : 0;
    return breaks > 0 ? breaks : 1;
}

std::string log_read_error_message(const char *path, size_t page, int error)
{
    return formatted(TR("Kan %s niet verder lezen dan pagina %zu: %s"), path, page, error_text(error).c_str());
}
