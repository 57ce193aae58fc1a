// Streams over DOS handles (INT 21h). Files are plain bytes both ways. Standard output and
// standard error are text streams as DOS compilers made them: "\n" goes out as CR LF, so
// that a line ends right on the DOS screen (whose console moves down on LF without going
// back to column 0) and in a redirected file; every other byte, backspace included, goes
// out unchanged. Each output call ends with its bytes handed to DOS, so what a program
// writes reaches the screen at once.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "pc/dos/dos.h"

enum : uint8_t {
    STREAM_OPEN = 0x01,
    STREAM_EOF = 0x02,
    STREAM_ERROR = 0x04,
    STREAM_TEXT = 0x08,
    STREAM_WRITE = 0x10
};

struct KzFile {
    uint16_t handle;
    uint8_t flags;
    uint16_t pos, len;      // next byte and bytes held in the buffer
    uint32_t base;          // file position of the buffer's first byte
    uint16_t capacity;
    unsigned char *buffer;
    unsigned char one;      // the buffer of a stream without one of its own
};

namespace {

const int FILE_SLOTS = 3;

KzFile standard[3];
KzFile files[FILE_SLOTS];
unsigned char file_buffers[FILE_SLOTS][BUFSIZ];

bool dos_write(KzFile *f, const char *bytes, uint16_t count)
{
    if (count == 0) return true;
    PcRegs r = {};
    r.bx = f->handle;
    r.cx = count;
    r.dx = (uint16_t)(uint32_t)bytes;
    r.ds = kz_dos_segment();
    r = kz_dos_call(0x40, r);
    if (r.cf() || r.ax != count) {
        f->flags |= STREAM_ERROR;
        return false;
    }
    return true;
}

// Where formatted output goes: a stream (through a small buffer) or a string.
struct Sink {
    KzFile *file;
    char *dest;
    size_t size;
    size_t count;
    uint16_t used;
    char buf[128];
};

void sink_flush(Sink &s)
{
    if (s.file != nullptr) dos_write(s.file, s.buf, s.used);
    s.used = 0;
}

void sink_put(Sink &s, char c)
{
    if (s.file == nullptr) {
        if (s.size != 0 && s.count + 1 < s.size) s.dest[s.count] = c;
        ++s.count;
        return;
    }
    ++s.count;
    if (c == '\n' && (s.file->flags & STREAM_TEXT) != 0) {
        if (s.used + 2u > sizeof s.buf) sink_flush(s);
        s.buf[s.used++] = '\r';
    } else if (s.used + 1u > sizeof s.buf) {
        sink_flush(s);
    }
    s.buf[s.used++] = c;
}

void sink_end(Sink &s)
{
    if (s.file != nullptr) {
        sink_flush(s);
    } else if (s.size != 0) {
        s.dest[s.count < s.size ? s.count : s.size - 1] = 0;
    }
}

Sink file_sink(FILE *f)
{
    Sink s;
    s.file = f;
    s.dest = nullptr;
    s.size = 0;
    s.count = 0;
    s.used = 0;
    return s;
}

bool writable(FILE *f)
{
    return f != nullptr && (f->flags & STREAM_OPEN) != 0 && (f->flags & STREAM_WRITE) != 0;
}

void put_padding(Sink &s, char c, int n)
{
    for (; n > 0; --n) sink_put(s, c);
}

int format(Sink &s, const char *fmt, va_list args)
{
    for (; *fmt != 0; ++fmt) {
        if (*fmt != '%') {
            sink_put(s, *fmt);
            continue;
        }
        ++fmt;
        bool left = false, zero = false, plus = false, space = false, alt = false;
        for (;; ++fmt) {
            if (*fmt == '-') left = true;
            else if (*fmt == '0') zero = true;
            else if (*fmt == '+') plus = true;
            else if (*fmt == ' ') space = true;
            else if (*fmt == '#') alt = true;
            else break;
        }
        int width = 0;
        if (*fmt == '*') {
            width = va_arg(args, int);
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++fmt;
        } else {
            while (*fmt >= '0' && *fmt <= '9') width = width * 10 + (*fmt++ - '0');
        }
        int precision = -1;
        if (*fmt == '.') {
            ++fmt;
            precision = 0;
            if (*fmt == '*') {
                precision = va_arg(args, int);
                ++fmt;
            } else {
                while (*fmt >= '0' && *fmt <= '9') precision = precision * 10 + (*fmt++ - '0');
            }
        }
        // int and long are both 32 bits here; h and hh narrow the value.
        int narrow = 0;
        while (*fmt == 'l' || *fmt == 'h' || *fmt == 'z' || *fmt == 't') {
            if (*fmt == 'h') ++narrow;
            ++fmt;
        }
        char conversion = *fmt;
        if (conversion == 0) break;
        if (conversion == '%') {
            sink_put(s, '%');
            continue;
        }
        if (conversion == 'c') {
            if (!left) put_padding(s, ' ', width - 1);
            sink_put(s, (char)va_arg(args, int));
            if (left) put_padding(s, ' ', width - 1);
            continue;
        }
        if (conversion == 's') {
            const char *text = va_arg(args, const char *);
            if (text == nullptr) text = "(null)";
            int length = 0;
            while (text[length] != 0 && (precision < 0 || length < precision)) ++length;
            if (!left) put_padding(s, ' ', width - length);
            for (int i = 0; i < length; ++i) sink_put(s, text[i]);
            if (left) put_padding(s, ' ', width - length);
            continue;
        }
        unsigned long value;
        bool negative = false;
        unsigned base = 10;
        const char *digits = "0123456789abcdef";
        if (conversion == 'd' || conversion == 'i') {
            long v = va_arg(args, long);
            if (narrow == 1) v = (short)v;
            if (narrow >= 2) v = (signed char)v;
            negative = v < 0;
            value = negative ? 0ul - (unsigned long)v : (unsigned long)v;
        } else if (conversion == 'u' || conversion == 'x' || conversion == 'X' ||
                   conversion == 'o' || conversion == 'p') {
            value = va_arg(args, unsigned long);
            if (narrow == 1) value = (unsigned short)value;
            if (narrow >= 2) value = (unsigned char)value;
            if (conversion == 'x' || conversion == 'p') base = 16;
            if (conversion == 'X') {
                base = 16;
                digits = "0123456789ABCDEF";
            }
            if (conversion == 'o') base = 8;
        } else {
            sink_put(s, '%');
            sink_put(s, conversion);
            continue;
        }
        char text[12];
        int length = 0;
        while (value != 0) {
            text[length++] = digits[value % base];
            value /= base;
        }
        int zeros = precision > length ? precision - length : 0;
        if (precision < 0 && length == 0) zeros = 1;
        char sign = negative ? '-' : plus ? '+' : space ? ' ' : 0;
        const char *prefix = alt && base == 16 ? (digits[10] == 'A' ? "0X" : "0x") : "";
        int total = length + zeros + (sign != 0) + (int)strlen(prefix);
        if (zero && !left && precision < 0 && width > total) {
            zeros += width - total;
            total = width;
        }
        if (!left) put_padding(s, ' ', width - total);
        if (sign != 0) sink_put(s, sign);
        for (const char *p = prefix; *p != 0; ++p) sink_put(s, *p);
        put_padding(s, '0', zeros);
        while (length > 0) sink_put(s, text[--length]);
        if (left) put_padding(s, ' ', width - total);
    }
    return (int)s.count;
}

// Refills the buffer of a reading stream; false at the end of the file or on an error.
bool refill(FILE *f)
{
    f->base += f->len;
    f->pos = f->len = 0;
    PcRegs r = {};
    r.bx = f->handle;
    r.cx = f->capacity;
    r.dx = (uint16_t)(uint32_t)f->buffer;
    r.ds = kz_dos_segment();
    r = kz_dos_call(0x3F, r);
    if (r.cf()) {
        f->flags |= STREAM_ERROR;
        return false;
    }
    if (r.ax == 0) {
        f->flags |= STREAM_EOF;
        return false;
    }
    f->len = r.ax;
    return true;
}

}  // namespace

FILE *const stdin = &standard[0];
FILE *const stdout = &standard[1];
FILE *const stderr = &standard[2];

void kz_stdio_init()
{
    for (uint16_t i = 0; i < 3; ++i) {
        standard[i].handle = i;
        standard[i].flags = (uint8_t)(STREAM_OPEN | STREAM_TEXT | (i == 0 ? 0 : STREAM_WRITE));
        standard[i].buffer = &standard[i].one;
        standard[i].capacity = 1;
    }
}

FILE *fopen(const char *name, const char *mode)
{
    if (name == nullptr || mode == nullptr || (mode[0] != 'r' && mode[0] != 'w')) return nullptr;
    KzFile *f = nullptr;
    for (int i = 0; i < FILE_SLOTS && f == nullptr; ++i) {
        if ((files[i].flags & STREAM_OPEN) == 0) {
            f = &files[i];
            f->buffer = file_buffers[i];
        }
    }
    if (f == nullptr) return nullptr;
    PcRegs r = {};
    r.dx = (uint16_t)(uint32_t)name;
    r.ds = kz_dos_segment();
    if (mode[0] == 'r') {
        r.set_al(0x00);   // read only, compatibility sharing
        r = kz_dos_call(0x3D, r);
    } else {
        r.cx = 0;         // plain file attributes
        r = kz_dos_call(0x3C, r);
    }
    if (r.cf()) return nullptr;
    f->handle = r.ax;
    f->flags = (uint8_t)(STREAM_OPEN | (mode[0] == 'w' ? STREAM_WRITE : 0));
    f->pos = f->len = 0;
    f->base = 0;
    f->capacity = BUFSIZ;
    return f;
}

int remove(const char *name)
{
    if (name == nullptr) return -1;
    PcRegs r = {};
    r.dx = (uint16_t)(uint32_t)name;
    r.ds = kz_dos_segment();
    r = kz_dos_call(0x41, r);
    return r.cf() ? -1 : 0;
}

int fclose(FILE *f)
{
    if (f == nullptr || (f->flags & STREAM_OPEN) == 0) return EOF;
    PcRegs r = {};
    r.bx = f->handle;
    r = kz_dos_call(0x3E, r);
    f->flags = 0;
    return r.cf() ? EOF : 0;
}

int fgetc(FILE *f)
{
    if (f == nullptr || (f->flags & STREAM_OPEN) == 0) return EOF;
    if (f->pos >= f->len && !refill(f)) return EOF;
    return f->buffer[f->pos++];
}

int getc(FILE *f)
{
    return fgetc(f);
}

size_t fread(void *dest, size_t size, size_t count, FILE *f)
{
    unsigned char *d = (unsigned char *)dest;
    size_t total = size * count, done = 0;
    while (done < total) {
        int c = fgetc(f);
        if (c == EOF) break;
        d[done++] = (unsigned char)c;
    }
    return size == 0 ? 0 : done / size;
}

size_t fwrite(const void *src, size_t size, size_t count, FILE *f)
{
    if (!writable(f) || size == 0) return 0;
    if ((f->flags & STREAM_TEXT) != 0) {
        Sink s = file_sink(f);
        const char *p = (const char *)src;
        for (size_t i = 0; i < size * count; ++i) sink_put(s, p[i]);
        sink_end(s);
        return (f->flags & STREAM_ERROR) != 0 ? 0 : count;
    }
    const char *p = (const char *)src;
    size_t total = size * count, done = 0;
    while (done < total) {
        uint16_t chunk = (uint16_t)(total - done > 0x8000u ? 0x8000u : total - done);
        if (!dos_write(f, p + done, chunk)) break;
        done += chunk;
    }
    f->base += (uint32_t)done;
    return done / size;
}

int feof(FILE *f)
{
    return f != nullptr && (f->flags & STREAM_EOF) != 0;
}

int ferror(FILE *f)
{
    return f != nullptr && (f->flags & STREAM_ERROR) != 0;
}

void clearerr(FILE *f)
{
    if (f != nullptr) f->flags = (uint8_t)(f->flags & ~(STREAM_EOF | STREAM_ERROR));
}

long ftell(FILE *f)
{
    if (f == nullptr || (f->flags & STREAM_OPEN) == 0) return -1;
    return (long)(f->base + f->pos);
}

int fseek(FILE *f, long offset, int whence)
{
    if (f == nullptr || (f->flags & STREAM_OPEN) == 0) return -1;
    if (whence == SEEK_CUR) {
        offset += ftell(f);
        whence = SEEK_SET;
    }
    if (whence != SEEK_SET && whence != SEEK_END) return -1;
    PcRegs r = {};
    r.set_al((uint8_t)whence);
    r.bx = f->handle;
    r.cx = (uint16_t)((uint32_t)offset >> 16);
    r.dx = (uint16_t)(uint32_t)offset;
    r = kz_dos_call(0x42, r);
    if (r.cf()) {
        f->flags |= STREAM_ERROR;
        return -1;
    }
    f->base = ((uint32_t)r.dx << 16) | r.ax;
    f->pos = f->len = 0;
    f->flags = (uint8_t)(f->flags & ~STREAM_EOF);
    return 0;
}

void rewind(FILE *f)
{
    fseek(f, 0, SEEK_SET);
    clearerr(f);
}

// Output is handed to DOS at the end of every call, so there is never anything to flush.
int fflush(FILE *)
{
    return 0;
}

int fputc(int c, FILE *f)
{
    if (!writable(f)) return EOF;
    char byte = (char)c;
    return fwrite(&byte, 1, 1, f) == 1 ? (unsigned char)byte : EOF;
}

int putc(int c, FILE *f)
{
    return fputc(c, f);
}

int putchar(int c)
{
    return fputc(c, stdout);
}

int fputs(const char *text, FILE *f)
{
    size_t length = strlen(text);
    return fwrite(text, 1, length, f) == length ? 0 : EOF;
}

int puts(const char *text)
{
    if (fputs(text, stdout) == EOF) return EOF;
    return fputc('\n', stdout) == EOF ? EOF : 0;
}

int vfprintf(FILE *f, const char *fmt, va_list args)
{
    if (!writable(f)) return -1;
    Sink s = file_sink(f);
    int n = format(s, fmt, args);
    sink_end(s);
    return (f->flags & STREAM_ERROR) != 0 ? -1 : n;
}

int fprintf(FILE *f, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vfprintf(f, fmt, args);
    va_end(args);
    return n;
}

int vprintf(const char *fmt, va_list args)
{
    return vfprintf(stdout, fmt, args);
}

int printf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vfprintf(stdout, fmt, args);
    va_end(args);
    return n;
}

int vsnprintf(char *dest, size_t size, const char *fmt, va_list args)
{
    Sink s;
    s.file = nullptr;
    s.dest = dest;
    s.size = size;
    s.count = 0;
    s.used = 0;
    int n = format(s, fmt, args);
    sink_end(s);
    return n;
}

int snprintf(char *dest, size_t size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(dest, size, fmt, args);
    va_end(args);
    return n;
}

int sprintf(char *dest, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(dest, 0xFFFF, fmt, args);
    va_end(args);
    return n;
}
