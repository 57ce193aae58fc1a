// A text with its parts filled in as printf fills them, so that a translated format keeps
// the parts where its language has them. Header only: the frame readers, which the fuzz
// build compiles without the catalogue, use it too.
#ifndef PC_TEXTS_FORMATTED_H
#define PC_TEXTS_FORMATTED_H

#include <stdarg.h>
#include <stdio.h>

#include <string>

__attribute__((format(printf, 1, 2))) inline std::string formatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) vsnprintf(&text[0], (size_t)n + 1, format, again);
    va_end(again);
    return text;
}

#endif
