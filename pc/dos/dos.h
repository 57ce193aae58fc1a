// What the start-up code and the library share inside pc/dos.
#ifndef PC_DOS_DOS_H
#define PC_DOS_DOS_H

#include <stdint.h>

#include "pc/pc.h"

// The program's one segment (PSP, code, data, heap and stack).
inline uint16_t kz_dos_segment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// INT 21h with AH = function; the registers come back in regs.
inline PcRegs kz_dos_call(uint8_t function, PcRegs regs)
{
    regs.set_ah(function);
    pc_int(0x21, regs);
    return regs;
}

// Start-up: the heap between the program's data and its stack.
void kz_heap_init(uint16_t start, uint16_t end);
// Start-up: the streams of standard input, output and error.
void kz_stdio_init();

#endif
