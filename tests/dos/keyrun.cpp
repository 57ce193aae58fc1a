// KEYRUN.COM: runs a DOS program with a script of keys and saves the text screen each time
// the program waits for a key.
//
//   KEYRUN [/50] [/Cssee] [/U:file] [/M:hhhh] keyfile program [arguments...]
//
// /50 loads the 8x8 font first (50 rows on a VGA); /Cssee sets the cursor's start and end
// lines (hexadecimal) first, as a user's screen might have them; /U:file then paints the
// user's screen from a screen file (cells, cursor position and shape) in the same mode.
// /M:hhhh leaves the program only hhhh (hexadecimal) paragraphs of DOS memory: KEYRUN takes
// the rest of the largest free block for itself while the program runs.
//
// The key file holds key words in hexadecimal (scan code high, character low). KEYRUN
// hooks INT 16h: when the program has asked for a key SETTLE times in a row with the BIOS
// buffer empty and for at least WAIT_TICKS timer ticks, the screen goes to Snn.BIN and the next key of the script goes into the
// BIOS buffer. BEFORE.BIN holds the screen before the program starts, AFTER.BIN the screen
// after it ends, RESULT.TXT the exit code and whether the script ran out.
//
// A screen file: video mode, columns, rows, cursor row, cursor column, cursor start and
// end line, a zero byte, then rows x columns cells (character, attribute).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pc/pc.h"

extern "C" const bool kz_program_needs_fpu = false;

namespace {

// Checks on an empty buffer, and BIOS timer ticks, before the screen counts as waiting:
// long enough for the program's idle work to have run and its clock, which redraws on a
// change of the tick count, to have drawn.
const int SETTLE = 64;
const uint16_t WAIT_TICKS = 3;
const int MAX_KEYS = 64;

uint16_t keys[MAX_KEYS];
int key_count, next_key, screen_count, empty_checks;
uint16_t wait_started;
bool ran_out;

uint16_t psp_segment()
{
    uint16_t s;
    asm("movw %%cs, %0" : "=r"(s));
    return s;
}

bool write_file(const char *name, const uint8_t *bytes, uint16_t count)
{
    FILE *f = fopen(name, "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(bytes, 1, count, f) == count;
    return fclose(f) == 0 && ok;
}

uint8_t screen_buffer[8 + 132 * 60 * 2];

void save_screen(const char *name)
{
    PcRegs r = {};
    r.ax = 0x0F00;
    pc_int(0x10, r);
    uint8_t mode = (uint8_t)(r.al() & 0x7F), columns = r.ah();
    uint8_t rows = (uint8_t)(pc_peekb(0x40, 0x84) + 1);
    if (rows < 25 || mode == 7) rows = 25;
    r = PcRegs{};
    r.ax = 0x0300;
    pc_int(0x10, r);
    uint8_t *b = screen_buffer;
    b[0] = mode;
    b[1] = columns;
    b[2] = rows;
    b[3] = r.dh();
    b[4] = r.dl();
    b[5] = r.ch();
    b[6] = r.cl();
    b[7] = 0;
    uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
    unsigned cells = (unsigned)rows * columns;
    if (cells > 132u * 60u) cells = 132u * 60u;
    for (unsigned i = 0; i < cells * 2; ++i) b[8 + i] = pc_peekb(segment, (uint16_t)i);
    write_file(name, b, (uint16_t)(8 + cells * 2));
}

void paint_user_screen(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (f == nullptr) return;
    size_t n = fread(screen_buffer, 1, sizeof screen_buffer, f);
    fclose(f);
    const uint8_t *b = screen_buffer;
    PcRegs r = {};
    r.ax = 0x0F00;
    pc_int(0x10, r);
    if (n < 8 || b[0] != (r.al() & 0x7F) || b[1] != r.ah()) return;
    size_t cells = (size_t)b[1] * b[2];
    if (n != 8 + cells * 2) return;
    uint16_t segment = b[0] == 7 ? 0xB000 : 0xB800;
    for (size_t i = 0; i < cells * 2; ++i) pc_pokeb(segment, (uint16_t)i, b[8 + i]);
    r = PcRegs{};
    r.ax = 0x0200;
    r.dx = (uint16_t)((b[3] << 8) | b[4]);
    pc_int(0x10, r);
    r = PcRegs{};
    r.ax = 0x0100;
    r.cx = (uint16_t)((b[5] << 8) | b[6]);
    pc_int(0x10, r);
}

void stuff_key(uint16_t key)
{
    uint16_t head = pc_peekw(0x40, 0x1A), tail = pc_peekw(0x40, 0x1C);
    uint16_t start = pc_peekw(0x40, 0x80), end = pc_peekw(0x40, 0x82);
    if (start == 0 || end == 0) {
        start = 0x1E;
        end = 0x3E;
    }
    uint16_t next = (uint16_t)(tail + 2);
    if (next >= end) next = start;
    if (next == head) return;
    pc_pokew(0x40, tail, key);
    pc_pokew(0x40, 0x1C, next);
}

}  // namespace

// Called from the INT 16h hook on every key check (functions 01h and 11h).
extern "C" void keyrun_on_check()
{
    if (pc_peekw(0x40, 0x1A) != pc_peekw(0x40, 0x1C)) {
        empty_checks = 0;
        return;
    }
    // The tick count's low word in the BIOS data area; reading it there leaves the
    // midnight flag to the program.
    uint16_t now = pc_peekw(0x40, 0x6C);
    if (empty_checks++ == 0) wait_started = now;
    if (empty_checks < SETTLE || (uint16_t)(now - wait_started) < WAIT_TICKS) return;
    empty_checks = 0;
    if (next_key >= key_count) {
        // The script is spent and the program still waits: end it with F3 so the run
        // finishes, and say so in the result.
        ran_out = true;
        stuff_key(0x3D00);
        return;
    }
    char name[16];
    ++screen_count;
    snprintf(name, sizeof name, "S%02d.BIN", screen_count);
    save_screen(name);
    stuff_key(keys[next_key++]);
}

extern "C" {
uint16_t keyrun_old16[2];
uint16_t keyrun_saved_ss;
uint32_t keyrun_saved_esp;
alignas(4) uint8_t keyrun_stack[2048];
void keyrun_int16();
}

// The hook: checks run keyrun_on_check on KEYRUN's own data segment and stack, then every
// function goes on to the BIOS.
asm(R"(
    .text
    .globl keyrun_int16
keyrun_int16:
    cmpb $0x01, %ah
    je 1f
    cmpb $0x11, %ah
    je 1f
    ljmpw *%cs:keyrun_old16
1:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ss, keyrun_saved_ss
    movl %esp, keyrun_saved_esp
    cli
    movw %ax, %ss
    movl $keyrun_stack + 2048, %esp
    sti
    cld
    calll keyrun_on_check
    cli
    movw keyrun_saved_ss, %ss
    movl keyrun_saved_esp, %esp
    sti
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    ljmpw *%cs:keyrun_old16
)");

int main(int argc, char **argv)
{
    uint16_t leave = 0;
    while (argc > 1 && argv[1][0] == '/') {
        PcRegs r = {};
        if (strcmp(argv[1], "/50") == 0) {
            r.ax = 0x1112;   // 8x8 character set: 50 rows
            pc_int(0x10, r);
        } else if ((argv[1][1] == 'M' || argv[1][1] == 'm') && argv[1][2] == ':') {
            leave = (uint16_t)strtoul(argv[1] + 3, nullptr, 16);
        } else if ((argv[1][1] == 'U' || argv[1][1] == 'u') && argv[1][2] == ':') {
            paint_user_screen(argv[1] + 3);
        } else if (argv[1][1] == 'C' || argv[1][1] == 'c') {
            r.ax = 0x0100;
            r.cx = (uint16_t)strtoul(argv[1] + 2, nullptr, 16);
            pc_int(0x10, r);
        }
        ++argv;
        --argc;
    }
    if (argc < 3) {
        printf("KEYRUN [/50] [/Cssee] [/U:file] [/M:hhhh] keyfile program [arguments]\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (f == nullptr) {
        printf("KEYRUN: cannot read %s\n", argv[1]);
        return 2;
    }
    char text[512];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    for (char *p = text; *p != 0 && key_count < MAX_KEYS;) {
        char *end;
        unsigned long v = strtoul(p, &end, 16);
        if (end == p) {
            ++p;
            continue;
        }
        keys[key_count++] = (uint16_t)v;
        p = end;
    }

    // The command tail: " arguments" and a carriage return.
    static char tail[128];
    unsigned length = 0;
    for (int i = 3; i < argc; ++i) {
        size_t a = strlen(argv[i]);
        if (length + 1 + a > 125) break;
        tail[1 + length++] = ' ';
        memcpy(tail + 1 + length, argv[i], a);
        length += (unsigned)a;
    }
    tail[0] = (char)length;
    tail[1 + length] = '\r';

    // The memory taken away: all of the largest free block but "leave" paragraphs (one of
    // them goes to DOS's header of the block that is left).
    uint16_t hog = 0;
    if (leave != 0) {
        PcRegs r = {};
        r.ax = 0x4800;
        r.bx = 0xFFFF;
        pc_int(0x21, r);
        uint16_t largest = r.bx;
        if (largest > leave) {
            r = PcRegs{};
            r.ax = 0x4800;
            r.bx = (uint16_t)(largest - leave);
            pc_int(0x21, r);
            if (!r.cf()) hog = r.ax;
        }
        if (hog == 0) {
            printf("KEYRUN: cannot leave only %X paragraphs\n", leave);
            return 2;
        }
    }

    save_screen("BEFORE.BIN");

    PcRegs r = {};
    r.ax = 0x3516;
    pc_int(0x21, r);
    keyrun_old16[0] = r.bx;
    keyrun_old16[1] = r.es;
    r = PcRegs{};
    r.ax = 0x2516;
    r.dx = (uint16_t)(uint32_t)&keyrun_int16;
    r.ds = psp_segment();
    pc_int(0x21, r);

    // INT 21h 4B00h: parameter block of environment (0: ours), tail, and two FCBs.
    static uint16_t block[7];
    block[0] = 0;
    block[1] = (uint16_t)(uint32_t)tail;
    block[2] = psp_segment();
    block[3] = 0x5C;
    block[4] = psp_segment();
    block[5] = 0x6C;
    block[6] = psp_segment();
    r = PcRegs{};
    r.ax = 0x4B00;
    r.dx = (uint16_t)(uint32_t)argv[2];
    r.ds = psp_segment();
    r.bx = (uint16_t)(uint32_t)block;
    r.es = psp_segment();
    pc_int(0x21, r);
    bool started = !r.cf();
    int code = -1;
    if (started) {
        r = PcRegs{};
        r.ax = 0x4D00;
        pc_int(0x21, r);
        code = r.al();
    }

    if (hog != 0) {
        r = PcRegs{};
        r.ax = 0x4900;
        r.es = hog;
        pc_int(0x21, r);
    }

    r = PcRegs{};
    r.ax = 0x2516;
    r.dx = keyrun_old16[0];
    r.ds = keyrun_old16[1];
    pc_int(0x21, r);

    save_screen("AFTER.BIN");
    char result[96];
    int len = snprintf(result, sizeof result, "started %d exit %d screens %d keys-used %d of %d %s\r\n",
                       started ? 1 : 0, code, screen_count, next_key, key_count,
                       ran_out ? "ran-out" : "complete");
    write_file("RESULT.TXT", (const uint8_t *)result, (uint16_t)len);
    return started ? 0 : 2;
}
