// Memory and string functions. The compiler also calls memcpy, memmove and memset itself.
#include <string.h>

void *memcpy(void *dest, const void *src, size_t count)
{
    void *d = dest;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(count) : : "memory");
    return dest;
}

void *memmove(void *dest, const void *src, size_t count)
{
    if ((const unsigned char *)dest <= (const unsigned char *)src || count == 0) {
        return memcpy(dest, src, count);
    }
    // Overlapping with the destination above the source: copy from the end down.
    void *d = (unsigned char *)dest + count - 1;
    const void *s = (const unsigned char *)src + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dest;
}

void *memset(void *dest, int value, size_t count)
{
    void *d = dest;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return dest;
}

int memcmp(const void *a, const void *b, size_t count)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (; count != 0; --count, ++p, ++q) {
        if (*p != *q) return *p < *q ? -1 : 1;
    }
    return 0;
}

void *memchr(const void *block, int value, size_t count)
{
    const unsigned char *p = (const unsigned char *)block;
    for (; count != 0; --count, ++p) {
        if (*p == (unsigned char)value) return (void *)p;
    }
    return nullptr;
}

size_t strlen(const char *text)
{
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

int strcmp(const char *a, const char *b)
{
    while (*a != 0 && *a == *b) ++a, ++b;
    return (unsigned char)*a < (unsigned char)*b ? -1 : (unsigned char)*a > (unsigned char)*b;
}

int strncmp(const char *a, const char *b, size_t count)
{
    for (; count != 0; --count, ++a, ++b) {
        if (*a != *b) return (unsigned char)*a < (unsigned char)*b ? -1 : 1;
        if (*a == 0) break;
    }
    return 0;
}

char *strcpy(char *dest, const char *src)
{
    char *d = dest;
    while ((*d++ = *src++) != 0) {
    }
    return dest;
}

char *strncpy(char *dest, const char *src, size_t count)
{
    size_t i = 0;
    for (; i < count && src[i] != 0; ++i) dest[i] = src[i];
    for (; i < count; ++i) dest[i] = 0;
    return dest;
}

char *strcat(char *dest, const char *src)
{
    strcpy(dest + strlen(dest), src);
    return dest;
}

char *strchr(const char *text, int c)
{
    for (;; ++text) {
        if (*text == (char)c) return (char *)text;
        if (*text == 0) return nullptr;
    }
}

char *strrchr(const char *text, int c)
{
    const char *found = nullptr;
    for (;; ++text) {
        if (*text == (char)c) found = text;
        if (*text == 0) return (char *)found;
    }
}
