// Start-up of the .COM programs: DOS loads the image at offset 0x100 of one segment, with
// CS = DS = ES = SS = the PSP. The first instructions are 8086 code, so that an older
// processor gets a message instead of a crash.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pc/dos/dos.h"

extern "C" {
extern uint8_t __bss_start[], __bss_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
// Defined by each program: whether it computes in floating point (x87).
extern const bool kz_program_needs_fpu;
// An INT 23h handler that returns with iret: DOS then carries on where Ctrl-C met it.
void kz_break_ignored();
[[noreturn]] void kz_dos_start(uint32_t stack_top);
}

int main(int argc, char **argv);

namespace {

// Stack below the top of the segment; the heap ends where it begins.
const uint32_t STACK_BYTES = 8192;

}  // namespace

asm(R"(
    .section .text.kz_start, "ax", @progbits
    .globl _start
_start:
    cld
    pushfw
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 8f
    movw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    movw $0x0202, %cx
    pushw %cx
    popfw
    testw $0x7000, %ax
    jz 8f

    movzwl 2, %eax
    movw %cs, %bx
    movzwl %bx, %ebx
    subl %ebx, %eax
    cmpl $0x1000, %eax
    jb 1f
    movl $0x1000, %eax
1:
    shll $4, %eax
    subl $16, %eax
    cmpl $__bss_end + 8192 + 256, %eax
    jb 9f
    movl %eax, %esp
    pushl %eax
    addl $16, %eax
    shrl $4, %eax
    movw %ax, %bx
    movb $0x4A, %ah
    int $0x21
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    popl %eax
    pushl %eax
    calll kz_dos_start

8:
    movw $kz_msg_cpu, %dx
    jmp 7f
9:
    movw $kz_msg_memory, %dx
7:
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

    .globl kz_break_ignored
kz_break_ignored:
    iretw

kz_msg_cpu:
    .ascii "Dit programma vraagt een 386 of nieuwer.\r\n$"
kz_msg_memory:
    .ascii "Te weinig geheugen.\r\n$"
)");

static_assert(STACK_BYTES == 8192, "the assembly above knows the stack size");

namespace {

char command_line[128];
char program_name[80];
char *arguments[66];

bool fpu_present()
{
    uint16_t status = 0x5A5A;
    asm volatile("fninit\n\tfnstsw %0" : "+m"(status));
    return (status & 0xFF) == 0;
}

// DOS 3 and later put the program's path after the environment's last string.
void find_program_name()
{
    uint16_t env = pc_peekw(kz_dos_segment(), 0x2C);
    if (env == 0) return;
    uint16_t at = 0;
    while (at < 0x7FFF && (pc_peekb(env, at) != 0 || pc_peekb(env, (uint16_t)(at + 1)) != 0)) {
        ++at;
    }
    if (at >= 0x7FFF) return;
    at = (uint16_t)(at + 2);
    if (pc_peekw(env, at) < 1) return;
    at = (uint16_t)(at + 2);
    for (unsigned i = 0; i + 1 < sizeof program_name; ++i) {
        char c = (char)pc_peekb(env, (uint16_t)(at + i));
        if (c == 0) break;
        program_name[i] = c;
    }
}

// The command tail at PSP:0080h: a length byte, the text, a carriage return. The text may
// fill the tail's 127 bytes (to 00FFh), the carriage return then left out.
int split_command_line()
{
    uint16_t psp = kz_dos_segment();
    unsigned length = pc_peekb(psp, 0x80);
    if (length > 127) length = 127;
    for (unsigned i = 0; i < length; ++i) {
        char c = (char)pc_peekb(psp, (uint16_t)(0x81 + i));
        if (c == '\r') break;
        command_line[i] = c;
    }
    int count = 0;
    arguments[count++] = program_name;
    char *p = command_line;
    while (*p != 0) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (*p == 0) break;
        arguments[count++] = p;
        while (*p != 0 && *p != ' ' && *p != '\t') ++p;
    }
    arguments[count] = nullptr;
    return count;
}

void say(const char *text)
{
    PcRegs r = {};
    r.bx = 2;
    r.cx = (uint16_t)strlen(text);
    r.dx = (uint16_t)(uint32_t)text;
    r.ds = kz_dos_segment();
    kz_dos_call(0x40, r);
}

}  // namespace

extern "C" void kz_dos_start(uint32_t stack_top)
{
    uint32_t heap_start = ((uint32_t)__bss_end + 15u) & ~15u;
    kz_heap_init((uint16_t)heap_start, (uint16_t)(stack_top - STACK_BYTES));
    if (kz_program_needs_fpu && !fpu_present()) {
        say("Dit programma vraagt een rekenprocessor (387).\r\n");
        exit(1);
    }
    // Ctrl-C or Ctrl-Break would have DOS end the program on the spot, with a serial
    // port's interrupt handler still installed or the user's screen not given back; DOS
    // puts its own INT 23h back when the program ends.
    PcRegs r = {};
    r.ax = 0x2523;
    r.dx = (uint16_t)(uint32_t)&kz_break_ignored;
    r.ds = kz_dos_segment();
    kz_dos_call(0x25, r);
    for (void (**f)() = __init_array_start; f != __init_array_end; ++f) (*f)();
    kz_stdio_init();
    find_program_name();
    int argc = split_command_line();
    exit(main(argc, arguments));
}
