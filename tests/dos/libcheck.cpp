// LIBCHECK.COM: the DOS library and the machine boundary, each check printing one line that
// the test holds against the line it must be. Run as: LIBCHECK one  two
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pc/pc.h"

extern "C" const bool kz_program_needs_fpu = true;

namespace {

volatile uint16_t soft_calls, tick_calls;
volatile uint32_t tick_seen_ds;

uint16_t our_segment()
{
    uint16_t s;
    asm("movw %%cs, %0" : "=r"(s));
    return s;
}

void soft_handler()
{
    ++soft_calls;
}

// Runs from the BIOS timer interrupt, on whatever stack and data segment it interrupted.
void tick_handler()
{
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    tick_seen_ds = ds;
    ++tick_calls;
}

uint32_t ticks()
{
    PcRegs r = {};
    pc_int(0x1A, r);
    return ((uint32_t)r.cx << 16) | r.dx;
}

PcFarPtr set_vector(uint8_t n, PcFarPtr to)
{
    PcRegs r = {};
    r.ax = (uint16_t)(0x3500 | n);
    pc_int(0x21, r);
    PcFarPtr old = {r.bx, r.es};
    r = PcRegs{};
    r.ax = (uint16_t)(0x2500 | n);
    r.dx = to.offset;
    r.ds = to.segment;
    pc_int(0x21, r);
    return old;
}

double scale(double seconds)
{
    return seconds * 18.2 + 1.0;
}

}  // namespace

int main(int argc, char **argv)
{
    printf("args %d [%s] [%s]\n", argc, argc > 1 ? argv[1] : "", argc > 2 ? argv[2] : "");
    printf("fmt %d|%5d|%-5d|%05d|%u|%x|%X|%c|%s|%.2s|%3s|%%\n", -42, 42, 42, -42, 4000000000u,
           0xbeefu, 0xbeefu, 'Q', "tekst", "abc", "z");
    printf("bytes a\bb\tc\n");

    const char *v = getenv("KZTEST");
    printf("env [%s] %s\n", v != nullptr ? v : "(none)", getenv("KZNIET") == nullptr ? "absent" : "present");

    FILE *f = fopen("DATA.BIN", "rb");
    if (f == nullptr) {
        printf("file cannot open\n");
    } else {
        int count = 0, sum = 0, c;
        while ((c = fgetc(f)) != EOF) {
            ++count;
            sum += c;
        }
        int eof = feof(f), err = ferror(f);
        long end = ftell(f);
        fseek(f, 700, SEEK_SET);
        int at700 = fgetc(f);
        int eof_after_seek = feof(f);
        rewind(f);
        int first = fgetc(f);
        long pos = ftell(f);
        fclose(f);
        printf("file %d %d eof %d err %d end %ld at700 %d eof %d first %d pos %ld\n", count, sum,
               eof, err, end, at700, eof_after_seek, first, pos);
    }
    printf("missing %s\n", fopen("NIETER.BIN", "rb") == nullptr ? "null" : "opened");

    char *a = (char *)malloc(8000), *b = (char *)malloc(8000);
    bool apart = a != nullptr && b != nullptr && (b >= a + 8000 || a >= b + 8000);
    if (a != nullptr) memset(a, 0x11, 8000);
    if (b != nullptr) memset(b, 0x22, 8000);
    bool intact = a != nullptr && a[7999] == 0x11 && b != nullptr && b[0] == 0x22;
    free(a);
    free(b);
    char *c16 = (char *)malloc(16000);
    bool merged = c16 != nullptr && c16 <= (a < b ? a : b) + 2;
    free(c16);
    printf("heap %s %s %s huge %s\n", apart ? "apart" : "overlap", intact ? "intact" : "clobbered",
           merged ? "merged" : "split", malloc(60000) == nullptr ? "refused" : "given");

    PcRegs r = {};
    r.ax = 0x3000;
    pc_int(0x21, r);
    printf("dos %s\n", r.al() >= 3 ? "3+" : "old");
    r = PcRegs{};
    r.ax = 0x3D00;
    r.dx = (uint16_t)(uint32_t)"NIETER.BIN";
    r.ds = our_segment();
    pc_int(0x21, r);
    printf("open cf %d ax %u\n", r.cf() ? 1 : 0, r.ax);

    pc_pokew(0xB800, 3998, 0x4E41);
    printf("far %04X %02X\n", pc_peekw(0xB800, 3998), pc_peekb(0xB800, 3999));
    uint16_t out[100], back[100];
    for (int i = 0; i < 100; ++i) out[i] = (uint16_t)(0x0700 + i);
    pc_copy_to_far(0xB800, 3000, out, 100);
    memset(back, 0, sizeof back);
    pc_copy_from_far(0xB800, 3000, back, 100);
    printf("block %s %04X\n", memcmp(out, back, sizeof out) == 0 ? "same" : "different", pc_peekw(0xB800, 3198));

    // A software interrupt through the entry: every register comes back as it went in.
    PcFarPtr old61 = set_vector(0x61, pc_interrupt_handler_address(soft_handler));
    r = PcRegs{};
    r.ax = 0x1111;
    r.bx = 0x2222;
    r.cx = 0x3333;
    r.dx = 0x4444;
    r.si = 0x5555;
    r.di = 0x6666;
    r.ds = our_segment();
    r.es = 0xB800;
    r.flags = PC_FLAG_CF;
    pc_int(0x61, r);
    set_vector(0x61, old61);
    printf("entry %u %04X %04X %04X %04X %04X %04X %s cf %d\n", soft_calls, r.ax, r.bx, r.cx, r.dx,
           r.si, r.di, r.es == 0xB800 && r.ds == our_segment() ? "segs" : "SEGS", r.cf() ? 1 : 0);

    // The timer tick (INT 1Ch from the BIOS's IRQ 0 handler) runs the handler with the
    // program's data segment while the main flow computes.
    PcFarPtr old1c = set_vector(0x1C, pc_interrupt_handler_address(tick_handler));
    uint32_t start = ticks();
    uint32_t work = 0;
    while (ticks() - start < 6) {
        for (uint32_t i = 0; i < 1000; ++i) work = work * 33u + i;
    }
    set_vector(0x1C, old1c);
    printf("ticks %s ds %s\n", tick_calls >= 4 ? "seen" : "missed", tick_seen_ds == our_segment() ? "ours" : "foreign");
    (void)work;

    // Ctrl-C is ignored while the program runs: INT 23h leads into the program itself.
    r = PcRegs{};
    r.ax = 0x3523;
    pc_int(0x21, r);
    printf("break %s\n", r.es == our_segment() ? "ours" : "DOS");

    printf("fpu %ld %ld %ld\n", (long)scale(1.0), (long)scale(-1.0), (long)scale(0.5));
    return 7;
}
