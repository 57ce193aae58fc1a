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

// Run from INT 61h entered on a foreign stack with the direction flag set: what the handler
// finds (its stack segment, the direction flag), then FS and GS spoilt, as far reads do.
volatile uint16_t probe_calls, probe_ss, probe_df;
uint16_t foreign_segment;

void probe_handler()
{
    uint16_t ss, flags;
    asm volatile("movw %%ss, %0\n\tpushfw\n\tpopw %1" : "=r"(ss), "=r"(flags));
    probe_ss = ss;
    probe_df = (uint16_t)((flags >> 10) & 1u);
    asm volatile("movw %0, %%fs\n\tmovw %0, %%gs" : : "r"((uint16_t)0x0040));
    ++probe_calls;
}

// The child run: LIBCHECK started by itself with a command tail of its own making.
int child(int argc, char **argv)
{
    int xy = 0;
    for (int i = 2; i < argc; ++i) xy += strcmp(argv[i], "xy") == 0;
    printf("child %d xy %d last [%s]\n", argc, xy, argv[argc - 1]);
    return 5;
}

double scale(double seconds)
{
    return seconds * 18.2 + 1.0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "/KIND") == 0) return child(argc, argv);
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

    // Names that are the start of other names, and other names that start with them.
    // (Each value is printed before the next call reuses getenv's buffer.)
    const char *kz = getenv("KZ");
    printf("prefix [%s]", kz != nullptr ? kz : "(none)");
    const char *tester = getenv("KZTESTER");
    printf(" [%s] %s\n", tester != nullptr ? tester : "(none)",
           getenv("KZTES") == nullptr ? "absent" : "present");

    // Positions against the stream's buffer: after reads, after seeks, across a refill.
    f = fopen("DATA.BIN", "rb");
    if (f == nullptr) {
        printf("seek cannot open\n");
    } else {
        for (int i = 0; i < 600; ++i) fgetc(f);
        long p600 = ftell(f);
        int cur = fseek(f, 100, SEEK_CUR);
        int c700 = fgetc(f);
        long p701 = ftell(f);
        fseek(f, 510, SEEK_SET);
        int c510 = fgetc(f), c511 = fgetc(f), c512 = fgetc(f);
        long p513 = ftell(f);
        fseek(f, -2, SEEK_END);
        int c998 = fgetc(f), c999 = fgetc(f), c1000 = fgetc(f);
        int eof = feof(f);
        long p1000 = ftell(f);
        rewind(f);
        int eof_rewound = feof(f);
        int c0 = fgetc(f);
        fclose(f);
        printf("seek %ld %d %d %ld %d %d %d %ld %d %d %d eof %d %ld rewind %d %d\n", p600, cur, c700,
               p701, c510, c511, c512, p513, c998, c999, c1000, eof, p1000, eof_rewound, c0);
    }

    // A read error: the stream's DOS handle closed behind its back (DOS gives the first free
    // entry of the PSP's handle table at 0018h). Rewinding clears the error indicator.
    {
        uint16_t handle = 0;
        while (handle < 20 && pc_peekb(our_segment(), (uint16_t)(0x18 + handle)) != 0xFF) ++handle;
        f = fopen("DATA.BIN", "rb");
        if (f == nullptr) {
            printf("error cannot open\n");
        } else {
            int open_in_table = pc_peekb(our_segment(), (uint16_t)(0x18 + handle)) != 0xFF;
            r = PcRegs{};
            r.ax = 0x3E00;
            r.bx = handle;
            pc_int(0x21, r);
            int c = fgetc(f);
            int err = ferror(f), eof = feof(f);
            rewind(f);
            printf("error %d %d err %d eof %d rewound err %d eof %d\n", open_in_table, c, err, eof,
                   ferror(f), feof(f));
            fclose(f);
        }
    }

    // The heap used up: every block below the stack, none overlapping, then all of it back.
    {
        static char *blocks[64];
        int n = 0;
        bool below = true, ascending = true;
        uint32_t stack_here = (uint32_t)&n;
        while (n < 64 && (blocks[n] = (char *)malloc(1000)) != nullptr) {
            if ((uint32_t)blocks[n] + 1000u > stack_here - 6144u) below = false;
            if (n > 0 && blocks[n] < blocks[n - 1] + 1000) ascending = false;
            ++n;
        }
        bool still_none = malloc(1000) == nullptr;
        for (int i = 0; i < n; ++i) free(blocks[i]);
        char *all = n > 0 ? (char *)malloc((size_t)n * 1000u) : nullptr;
        free(all);
        printf("exhaust %s %s %s %s %s\n", n > 0 && n < 64 ? "ended" : "endless",
               below ? "below-stack" : "INTO-STACK", ascending ? "apart" : "overlap",
               still_none ? "refused" : "given", all != nullptr ? "whole" : "broken");
    }

    // The interrupt entry from a foreign stack, with the direction flag set and FS and GS
    // holding values of their own: the handler runs on the program's stack with the flag
    // clear, and everything is back afterwards.
    r = PcRegs{};
    r.ax = 0x4800;
    r.bx = 64;   // 1 KB
    pc_int(0x21, r);
    if (r.cf()) {
        printf("isr no memory\n");
    } else {
        foreign_segment = r.ax;
        PcFarPtr old61b = set_vector(0x61, pc_interrupt_handler_address(probe_handler));
        uint16_t flags_after, ss_after, fs_after, gs_after;
        asm volatile("movw %%ss, %%si\n\t"
                     "movl %%esp, %%edi\n\t"
                     "cli\n\t"
                     "movw %[seg], %%ss\n\t"
                     "movl $0x03FE, %%esp\n\t"
                     "sti\n\t"
                     "movw $0x1234, %%ax\n\t"
                     "movw %%ax, %%fs\n\t"
                     "movw $0x5678, %%ax\n\t"
                     "movw %%ax, %%gs\n\t"
                     "std\n\t"
                     "int $0x61\n\t"
                     "pushfw\n\t"
                     "popw %%ax\n\t"
                     "cld\n\t"
                     "movw %%ss, %%bx\n\t"
                     "cli\n\t"
                     "movw %%si, %%ss\n\t"
                     "movl %%edi, %%esp\n\t"
                     "sti\n\t"
                     "movw %%fs, %%cx\n\t"
                     "movw %%gs, %%dx\n\t"
                     "xorw %%si, %%si\n\t"
                     "movw %%si, %%fs\n\t"
                     "movw %%si, %%gs"
                     : "=a"(flags_after), "=b"(ss_after), "=c"(fs_after), "=d"(gs_after)
                     : [seg] "m"(foreign_segment)
                     : "si", "di", "memory", "cc");
        set_vector(0x61, old61b);
        r = PcRegs{};
        r.ax = 0x4900;
        r.es = foreign_segment;
        pc_int(0x21, r);
        printf("isr %u ss %s df %u back: df %u ss %s fs %04X gs %04X\n", probe_calls,
               probe_ss == our_segment() ? "ours" : probe_ss == foreign_segment ? "FOREIGN" : "OTHER",
               probe_df, (flags_after >> 10) & 1u, ss_after == foreign_segment ? "kept" : "LOST",
               fs_after, gs_after);
    }

    // LIBCHECK runs itself with a command tail of 127 characters, blanks and tabs between
    // the words; the child's exit code comes back, and so does the parent's INT 23h.
    {
        static char tail[129];
        static const char head[] = " /KIND \t ";
        unsigned n = 0;
        for (const char *p = head; *p != 0; ++p) tail[1 + n++] = *p;
        for (int i = 0; i < 38; ++i) {
            tail[1 + n++] = 'x';
            tail[1 + n++] = 'y';
            tail[1 + n++] = ' ';
        }
        for (const char *p = " END"; *p != 0; ++p) tail[1 + n++] = *p;
        tail[0] = (char)n;
        static uint16_t block[7];
        block[0] = 0;
        block[1] = (uint16_t)(uint32_t)tail;
        block[2] = our_segment();
        block[3] = 0x5C;
        block[4] = our_segment();
        block[5] = 0x6C;
        block[6] = our_segment();
        r = PcRegs{};
        r.ax = 0x4B00;
        r.dx = (uint16_t)(uint32_t)"LIBCHECK.COM";
        r.ds = our_segment();
        r.bx = (uint16_t)(uint32_t)block;
        r.es = our_segment();
        pc_int(0x21, r);
        bool started = !r.cf();
        r = PcRegs{};
        r.ax = 0x4D00;
        pc_int(0x21, r);
        uint16_t code = r.ax;
        r = PcRegs{};
        r.ax = 0x3523;
        pc_int(0x21, r);
        printf("exec tail %u %s code %04X break %s\n", n, started ? "started" : "refused", code,
               r.es == our_segment() ? "ours" : "CHILD'S");
    }
    return 7;
}
