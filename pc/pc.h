// The machine boundary: everything the programs ask of the PC goes through here.
// One implementation is linked in: pc/virtual (an emulated PC) or pc/dos (real mode).
#ifndef PC_PC_H
#define PC_PC_H

#include <stdint.h>

// Register set of a software interrupt, as a real-mode programmer sees it.
struct PcRegs {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    uint16_t flags;

    uint8_t al() const { return (uint8_t)ax; }
    uint8_t ah() const { return (uint8_t)(ax >> 8); }
    uint8_t bl() const { return (uint8_t)bx; }
    uint8_t bh() const { return (uint8_t)(bx >> 8); }
    uint8_t cl() const { return (uint8_t)cx; }
    uint8_t ch() const { return (uint8_t)(cx >> 8); }
    uint8_t dl() const { return (uint8_t)dx; }
    uint8_t dh() const { return (uint8_t)(dx >> 8); }
    void set_al(uint8_t v) { ax = (uint16_t)((ax & 0xFF00u) | v); }
    void set_ah(uint8_t v) { ax = (uint16_t)((ax & 0x00FFu) | ((uint16_t)v << 8)); }
    void set_bl(uint8_t v) { bx = (uint16_t)((bx & 0xFF00u) | v); }
    void set_bh(uint8_t v) { bx = (uint16_t)((bx & 0x00FFu) | ((uint16_t)v << 8)); }
    void set_cl(uint8_t v) { cx = (uint16_t)((cx & 0xFF00u) | v); }
    void set_ch(uint8_t v) { cx = (uint16_t)((cx & 0x00FFu) | ((uint16_t)v << 8)); }
    void set_dl(uint8_t v) { dx = (uint16_t)((dx & 0xFF00u) | v); }
    void set_dh(uint8_t v) { dx = (uint16_t)((dx & 0x00FFu) | ((uint16_t)v << 8)); }
    bool cf() const { return (flags & 0x0001u) != 0; }
    bool zf() const { return (flags & 0x0040u) != 0; }
};

enum : uint16_t {
    PC_FLAG_CF = 0x0001u,
    PC_FLAG_ZF = 0x0040u,
    PC_FLAG_IF = 0x0200u
};

// A real-mode far address (segment:offset), as INT 21h 25h/35h take and give it.
struct PcFarPtr {
    uint16_t offset;
    uint16_t segment;
};

// Software interrupt: registers in, registers (and flags) out.
// Start from a zeroed PcRegs; DS and ES are passed as given.
void pc_int(uint8_t number, PcRegs &regs);

// I/O ports.
uint8_t pc_inb(uint16_t port);
void pc_outb(uint16_t port, uint8_t value);

// Real-mode memory by segment and offset.
uint8_t pc_peekb(uint16_t segment, uint16_t offset);
uint16_t pc_peekw(uint16_t segment, uint16_t offset);
void pc_pokeb(uint16_t segment, uint16_t offset, uint8_t value);
void pc_pokew(uint16_t segment, uint16_t offset, uint16_t value);
// Block copies of words between far memory and the program's own memory.
void pc_copy_from_far(uint16_t segment, uint16_t offset, uint16_t *dest, uint16_t words);
void pc_copy_to_far(uint16_t segment, uint16_t offset, const uint16_t *src, uint16_t words);

// The processor interrupt flag.
void pc_disable_interrupts();
void pc_enable_interrupts();

// A hardware interrupt handler written as a plain function. The platform wraps it in
// an entry that saves every register, reaches the program's data and returns with iret.
typedef void (*PcInterruptHandler)();
// Far address to hand to INT 21h function 25h so that the interrupt runs the handler.
PcFarPtr pc_interrupt_handler_address(PcInterruptHandler handler);

#endif
