// The machine boundary in real mode. The program is a .COM: CS = DS = ES = SS, and every
// near pointer is an offset in that one segment. gcc's 16-bit code keeps 32-bit registers,
// so the assembly below saves them whole.
#include "pc/pc.h"

#include "pc/dos/dos.h"

// ---------------------------------------------------------------------------------------
// Software interrupts. An "int n" takes its number from the instruction, so the number is
// written into the instruction before it runs; the call that reaches it empties the
// prefetch queue, so a 386 or 486 executes the new byte.
//
// kz_dos_int(number, regs): the arithmetic flags go in from regs->flags (IF and DF stay the
// processor's own); all eight registers and the flags come back. Main flow only: an
// interrupt handler calling it could rewrite the number under a call in progress.
asm(R"(
    .text
    .globl kz_dos_int
kz_dos_int:
    pushal
    pushw %ds
    pushw %es
    movl 40(%esp), %eax
    movb %al, kz_int_opcode + 1
    movl 44(%esp), %ebx
    pushw %bx
    pushfw
    popw %ax
    andw $0xF72A, %ax
    movw 16(%bx), %cx
    andw $0x08D5, %cx
    orw %cx, %ax
    pushw %ax
    movw 0(%bx), %ax
    movw 4(%bx), %cx
    movw 6(%bx), %dx
    movw 8(%bx), %si
    movw 10(%bx), %di
    movw 14(%bx), %es
    pushw 12(%bx)
    movw 2(%bx), %bx
    popw %ds
    popfw
    callw kz_int_opcode
    pushfw
    pushw %ds
    pushw %bx
    movw %sp, %bp
    pushw %cs
    popw %ds
    cld
    movw 6(%bp), %bx
    movw %ax, 0(%bx)
    movw 0(%bp), %ax
    movw %ax, 2(%bx)
    movw %cx, 4(%bx)
    movw %dx, 6(%bx)
    movw %si, 8(%bx)
    movw %di, 10(%bx)
    movw 2(%bp), %ax
    movw %ax, 12(%bx)
    movw %es, 14(%bx)
    movw 4(%bp), %ax
    movw %ax, 16(%bx)
    addw $8, %sp
    popw %es
    popw %ds
    popal
    retl

kz_int_opcode:
    int $0
    retw
)");

extern "C" void kz_dos_int(uint32_t number, PcRegs *regs);

static_assert(sizeof(PcRegs) == 18, "the assembly above knows the register layout");

void pc_int(uint8_t number, PcRegs &regs)
{
    kz_dos_int(number, &regs);
}

// ---------------------------------------------------------------------------------------
// I/O ports.

uint8_t pc_inb(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void pc_outb(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

// ---------------------------------------------------------------------------------------
// Far memory through FS, which the compiler never uses.

uint8_t pc_peekb(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

uint16_t pc_peekw(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

void pc_pokeb(uint16_t segment, uint16_t offset, uint8_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"((uint32_t)offset), "q"(value)
                 : "memory");
}

void pc_pokew(uint16_t segment, uint16_t offset, uint16_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"((uint32_t)offset), "r"(value)
                 : "memory");
}

void pc_copy_from_far(uint16_t segment, uint16_t offset, uint16_t *dest, uint16_t words)
{
    uint32_t si = offset, di = (uint32_t)dest, cx = words;
    asm volatile("pushw %%ds\n\t"
                 "movw %w3, %%ds\n\t"
                 "rep movsw\n\t"
                 "popw %%ds"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
}

void pc_copy_to_far(uint16_t segment, uint16_t offset, const uint16_t *src, uint16_t words)
{
    uint32_t si = (uint32_t)src, di = offset, cx = words;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "rep movsw\n\t"
                 "popw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
}

// ---------------------------------------------------------------------------------------
// The interrupt flag.

void pc_disable_interrupts()
{
    asm volatile("cli" : : : "memory");
}

void pc_enable_interrupts()
{
    asm volatile("sti" : : : "memory");
}

// ---------------------------------------------------------------------------------------
// Hardware interrupt entries. Each entry pushes its slot number and joins the common part,
// which saves every register, loads the program's segment into DS and ES, moves to the
// interrupt stack (unless an entry is already running on it), calls the slot's handler and
// returns with iret.

namespace {
const int HANDLER_SLOTS = 4;
const int ISR_STACK_BYTES = 1024;
}  // namespace

extern "C" {
PcInterruptHandler kz_isr_handlers[HANDLER_SLOTS];
uint16_t kz_isr_depth;
uint16_t kz_isr_saved_ss;
uint32_t kz_isr_saved_esp;
alignas(4) uint8_t kz_isr_stack[ISR_STACK_BYTES];
extern const uint8_t kz_isr_entry_0[], kz_isr_entry_1[], kz_isr_entry_2[], kz_isr_entry_3[];
}

asm(R"(
    .text
    .globl kz_isr_entry_0, kz_isr_entry_1, kz_isr_entry_2, kz_isr_entry_3
kz_isr_entry_0:
    pushw $0
    jmp kz_isr_common
kz_isr_entry_1:
    pushw $4
    jmp kz_isr_common
kz_isr_entry_2:
    pushw $8
    jmp kz_isr_common
kz_isr_entry_3:
    pushw $12
    jmp kz_isr_common

kz_isr_common:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %sp, %bp
    movw 40(%bp), %bx
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cmpw $0, kz_isr_depth
    jne 1f
    movw %ss, kz_isr_saved_ss
    movl %esp, kz_isr_saved_esp
    movw %ax, %ss
    movl $kz_isr_stack + 1024, %esp
1:
    incw kz_isr_depth
    cld
    movl kz_isr_handlers(%bx), %eax
    calll *%eax
    decw kz_isr_depth
    jne 2f
    movw kz_isr_saved_ss, %ss
    movl kz_isr_saved_esp, %esp
2:
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    addw $2, %sp
    iretw
)");

static_assert(ISR_STACK_BYTES == 1024, "the assembly above knows the interrupt stack size");

PcFarPtr pc_interrupt_handler_address(PcInterruptHandler handler)
{
    static const uint8_t *const entries[HANDLER_SLOTS] = {kz_isr_entry_0, kz_isr_entry_1,
                                                          kz_isr_entry_2, kz_isr_entry_3};
    PcFarPtr address = {0, 0};
    int slot = -1;
    for (int i = 0; i < HANDLER_SLOTS && slot < 0; ++i) {
        if (kz_isr_handlers[i] == handler) slot = i;
    }
    for (int i = 0; i < HANDLER_SLOTS && slot < 0; ++i) {
        if (kz_isr_handlers[i] == nullptr) slot = i;
    }
    if (slot < 0) return address;   // more handlers than entries: no address to give
    kz_isr_handlers[slot] = handler;
    address.offset = (uint16_t)(uint32_t)entries[slot];
    address.segment = kz_dos_segment();
    return address;
}
