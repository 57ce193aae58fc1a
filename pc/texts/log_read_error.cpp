#include "pc/texts/log_read_error.h"

#include <stdio.h>

#include "pc/texts/error_text.h"
#include "pc/texts/catalogue.h"

size_t log_page_at(const char *path, long offset)
{
    size_t breaks = 0;
    FILE *f = fopen(path, "rb");
    if (f != nullptr) {
        char buf[65536];
        long left = offset;
        size_t n;
        while (left > 0 && (n = fread(buf, 1, left < (long)sizeof buf ? (size_t)left : sizeof buf, f)) > 0) {
            for (size_t i = 0; i < n; ++i) breaks += buf[i] == '\x0C';
            left -= (long)n;
        }
        fclose(f);
    }
    return breaks > 0 ? breaks : 1;
}

std::string log_read_error_message(const char *path, size_t page, int error)
{
    return formatted(TR("Kan %s niet verder lezen dan pagina %zu: %s"), path, page, error_text(error).c_str());
}
