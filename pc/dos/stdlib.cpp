// Heap, program end, environment and number conversion.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pc/dos/dos.h"

// ---------------------------------------------------------------------------------------
// The heap: one run of blocks from the end of the program's data to the bottom of its
// stack. Each block starts with a 16-bit word: its size in bytes, header included, with
// bit 0 set while the block is in use. Sizes are even, so the flag bit is free. Free
// neighbours are merged while malloc walks the run.

namespace {

uint16_t heap_start, heap_end;

inline uint16_t &header(uint16_t at)
{
    return *(uint16_t *)(uint32_t)at;
}

}  // namespace

void kz_heap_init(uint16_t start, uint16_t end)
{
    start = (uint16_t)((start + 1u) & ~1u);
    end = (uint16_t)(end & ~1u);
    if (end < start + 4u) end = start;
    heap_start = start;
    heap_end = end;
    if (end > start) header(start) = (uint16_t)(end - start);
}

void *malloc(size_t size)
{
    if (size == 0 || heap_end == heap_start || size > (size_t)(heap_end - heap_start)) {
        return nullptr;
    }
    uint32_t need = ((uint32_t)size + 2u + 1u) & ~1u;
    uint16_t at = heap_start;
    while (at < heap_end) {
        uint16_t size_here = header(at);
        if ((size_here & 1u) == 0) {
            // Merge the free blocks that follow this one.
            uint16_t next = (uint16_t)(at + size_here);
            while (next < heap_end && (header(next) & 1u) == 0) {
                size_here = (uint16_t)(size_here + header(next));
                next = (uint16_t)(at + size_here);
            }
            header(at) = size_here;
            if (size_here >= need) {
                if (size_here - need >= 4u) {
                    header((uint16_t)(at + need)) = (uint16_t)(size_here - need);
                    size_here = (uint16_t)need;
                }
                header(at) = (uint16_t)(size_here | 1u);
                return (void *)(uint32_t)(at + 2u);
            }
        }
        at = (uint16_t)(at + (size_here & ~1u));
    }
    return nullptr;
}

void free(void *block)
{
    if (block == nullptr) return;
    uint16_t at = (uint16_t)((uint32_t)block - 2u);
    header(at) = (uint16_t)(header(at) & ~1u);
}

void *calloc(size_t count, size_t size)
{
    if (size != 0 && count > 0xFFFFu / size) return nullptr;
    void *block = malloc(count * size);
    if (block != nullptr) memset(block, 0, count * size);
    return block;
}

void *realloc(void *block, size_t size)
{
    if (block == nullptr) return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    size_t old_size = (size_t)((header((uint16_t)((uint32_t)block - 2u)) & ~1u) - 2u);
    if (old_size >= size) return block;
    void *bigger = malloc(size);
    if (bigger == nullptr) return nullptr;
    memcpy(bigger, block, old_size);
    free(block);
    return bigger;
}

// ---------------------------------------------------------------------------------------
// Program end.

// Every stream's output has reached DOS already; DOS closes the files.
void exit(int code)
{
    PcRegs r = {};
    r.set_al((uint8_t)code);
    kz_dos_call(0x4C, r);
    for (;;) {
    }
}

void abort()
{
    exit(3);
}

// ---------------------------------------------------------------------------------------
// The environment: NAME=value strings in the segment at PSP:002Ch, ended by an empty one.

char *getenv(const char *name)
{
    static char value[256];
    uint16_t env = pc_peekw(kz_dos_segment(), 0x2C);
    if (env == 0 || name == nullptr) return nullptr;
    size_t name_length = strlen(name);
    uint16_t at = 0;
    while (at < 0x7FFF && pc_peekb(env, at) != 0) {
        size_t i = 0;
        while (i < name_length && pc_peekb(env, (uint16_t)(at + i)) == (uint8_t)name[i]) ++i;
        bool match = i == name_length && pc_peekb(env, (uint16_t)(at + i)) == '=';
        if (match) {
            uint16_t from = (uint16_t)(at + i + 1);
            size_t n = 0;
            while (n + 1 < sizeof value && pc_peekb(env, (uint16_t)(from + n)) != 0) {
                value[n] = (char)pc_peekb(env, (uint16_t)(from + n));
                ++n;
            }
            value[n] = 0;
            return value;
        }
        while (at < 0x7FFF && pc_peekb(env, at) != 0) ++at;
        ++at;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Numbers.

unsigned long strtoul(const char *text, char **end, int base)
{
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    unsigned long value = 0;
    const char *first = p;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') digit = *p - '0';
        else if (*p >= 'a' && *p <= 'z') digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'Z') digit = *p - 'A' + 10;
        else break;
        if (digit >= base) break;
        value = value * (unsigned long)base + (unsigned long)digit;
    }
    if (end != nullptr) *end = (char *)(p == first ? text : p);
    return negative ? 0ul - value : value;
}

long strtol(const char *text, char **end, int base)
{
    return (long)strtoul(text, end, base);
}

int atoi(const char *text)
{
    return (int)strtol(text, nullptr, 10);
}

long atol(const char *text)
{
    return strtol(text, nullptr, 10);
}

int abs(int value)
{
    return value < 0 ? -value : value;
}

long labs(long value)
{
    return value < 0 ? -value : value;
}
