// Streams over DOS file handles: files are read and written as plain bytes; standard output
// and standard error are text streams on which "\n" goes out as CR LF.
#ifndef KZ_DOS_STDIO_H
#define KZ_DOS_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KzFile FILE;

extern FILE *const stdin;
extern FILE *const stdout;
extern FILE *const stderr;

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define BUFSIZ 512

FILE *fopen(const char *name, const char *mode);
int fclose(FILE *stream);
int fgetc(FILE *stream);
int getc(FILE *stream);
size_t fread(void *dest, size_t size, size_t count, FILE *stream);
size_t fwrite(const void *src, size_t size, size_t count, FILE *stream);
int feof(FILE *stream);
int ferror(FILE *stream);
void clearerr(FILE *stream);
long ftell(FILE *stream);
int fseek(FILE *stream, long offset, int whence);
void rewind(FILE *stream);
int fflush(FILE *stream);
int remove(const char *name);

int fputc(int c, FILE *stream);
int putc(int c, FILE *stream);
int putchar(int c);
int fputs(const char *text, FILE *stream);
int puts(const char *text);

int printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vprintf(const char *format, va_list args);
int vfprintf(FILE *stream, const char *format, va_list args);
int sprintf(char *dest, const char *format, ...) __attribute__((format(printf, 2, 3)));
int snprintf(char *dest, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int vsnprintf(char *dest, size_t size, const char *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
