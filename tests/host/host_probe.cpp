// A small program on the host runtime, for the terminal tests: it shows every code page
// 437 character, every colour, a flashing cell and a placed cursor, then echoes the key
// word of each key until F3. Other ways to end: "fail" prints a message to standard
// output and exits with 1, "abort" dies of SIGABRT.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pc/host/runtime.h"
#include "pc/pc.h"

namespace {

uint16_t video_segment = 0xB800;
int columns = 80;

void put(int row, int col, uint8_t ch, uint8_t attr)
{
    pc_pokew(video_segment, (uint16_t)(2 * (row * columns + col)), (uint16_t)(attr << 8 | ch));
}

void text(int row, int col, const char *s, uint8_t attr)
{
    for (; *s; ++s) put(row, col++, (uint8_t)*s, attr);
}

void set_mode(uint8_t mode)
{
    PcRegs r = {};
    r.ax = mode;
    pc_int(0x10, r);
    r = {};
    r.ax = 0x0F00;
    pc_int(0x10, r);
    columns = r.ah();
}

void cursor(int row, int col, uint8_t start, uint8_t end)
{
    PcRegs r = {};
    r.ax = 0x0200;
    r.dx = (uint16_t)(row << 8 | col);
    pc_int(0x10, r);
    r = {};
    r.ax = 0x0100;
    r.cx = (uint16_t)(start << 8 | end);
    pc_int(0x10, r);
}

bool key_waiting(uint16_t &word)
{
    PcRegs r = {};
    r.ax = 0x1100;
    pc_int(0x16, r);
    word = r.ax;
    return !r.zf();
}

uint16_t read_key()
{
    PcRegs r = {};
    r.ax = 0x1000;
    pc_int(0x16, r);
    return r.ax;
}

uint32_t ticks()
{
    PcRegs r = {};
    pc_int(0x1A, r);
    return (uint32_t)r.cx << 16 | r.dx;
}

void draw()
{
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < columns; ++col) put(row, col, ' ', 0x07);
    }
    for (int c = 0; c < 256; ++c) put(c / 16, c % 16, (uint8_t)c, 0x07);
    for (int fg = 0; fg < 16; ++fg) put(17, fg, 'X', (uint8_t)fg);
    for (int bg = 0; bg < 8; ++bg) put(18, bg, 'Y', (uint8_t)(bg << 4 | 0x0F));
    text(19, 0, "FLASH", 0x8E);
    text(19, 6, "STEADY", 0x0E);
    cursor(20, 5, 6, 7);
}

bool shown = false;
void on_wait() { shown = true; }

int run(bool fail, bool crash)
{
    draw();
    uint16_t word;
    if (fail || crash) {
        // Until the host sleeps, when the screen is on the terminal.
        while (!shown) key_waiting(word);
        if (crash) abort();
        printf("Onbekende optie /X\n");
        exit(1);
    }
    int count = 0;
    for (;;) {
        char line[40];
        snprintf(line, sizeof line, "T%08X", (unsigned)ticks());
        text(23, 0, line, 0x07);
        if (!key_waiting(word)) continue;
        word = read_key();
        if (word == 0x3D00) return 0;
        ++count;
        snprintf(line, sizeof line, "KEY %04X #%d   ", (unsigned)word, count);
        text(22, 0, line, 0x07);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    static char out_buffer[1 << 16];
    setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    bool wide = false, fail = false, crash = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "wide") == 0) wide = true;
        if (strcmp(argv[i], "fail") == 0) fail = true;
        if (strcmp(argv[i], "abort") == 0) crash = true;
    }
    vpc_boot(host_pagino_machine());
    HostConfig config;
    config.on_wait = on_wait;
    host_start(config);
    set_mode(wide ? 1 : 3);
    int code = run(fail, crash);
    host_stop();
    return code;
}
