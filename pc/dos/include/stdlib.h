// Heap, program end, environment and number conversion of the DOS programs' own library.
#ifndef KZ_DOS_STDLIB_H
#define KZ_DOS_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

// The heap lies in the program's own 64 KB segment, between its data and its stack.
void *malloc(size_t size);
void *calloc(size_t count, size_t size);
void *realloc(void *block, size_t size);
void free(void *block);

void exit(int code) __attribute__((noreturn));
void abort(void) __attribute__((noreturn));

// The value is copied out of the DOS environment; the next call may overwrite it.
char *getenv(const char *name);

int atoi(const char *text);
long atol(const char *text);
long strtol(const char *text, char **end, int base);
unsigned long strtoul(const char *text, char **end, int base);
int abs(int value);
long labs(long value);

#ifdef __cplusplus
}
#endif

#endif
