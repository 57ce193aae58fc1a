// The virtual PC's implementation of pc/pc.h: memory, ports, software interrupts and the
// delivery of hardware interrupts, which happens only at calls into the machine so that
// every run repeats exactly.
#include <string.h>

#include "pc/virtual/internal.h"

namespace vpcx {

uint8_t memory[MEMORY_SIZE];
VpcMachine machine;
bool interrupt_flag = true;
VpcStats stats;
bool worked_since_key_check = false;
bool devices_present = false;
uint32_t video_page_begin = 0xB8000, video_page_end = 0xB8000 + 4000;

namespace {

VpcHostHooks host_hooks = {nullptr, nullptr};

constexpr int HANDLER_SLOTS = 8;
PcInterruptHandler handlers[HANDLER_SLOTS];
constexpr uint16_t HANDLER_BASE_OFFSET = 0x0100;
constexpr uint16_t HANDLER_STRIDE = 0x10;

bool delivering = false;
uint64_t work_at_key_check = 0;

void fill_vector_table()
{
    for (int v = 0; v < 256; ++v) {
        wr16((uint32_t)v * 4, BIOS_IRET_OFFSET);
        wr16((uint32_t)v * 4 + 2, BIOS_SEGMENT);
    }
    // Hardware interrupt vectors hold the BIOS's default handler.
    for (int irq = 0; irq < 16; ++irq) {
        int v = irq < 8 ? irq + 8 : irq - 8 + 0x70;
        wr16((uint32_t)v * 4, BIOS_DEFAULT_IRQ_OFFSET);
        wr16((uint32_t)v * 4 + 2, BIOS_SEGMENT);
    }
}

// The handler that a vector points at, or null for the BIOS's own code.
PcInterruptHandler handler_at(uint16_t segment, uint16_t offset)
{
    if (segment != PROGRAM_SEGMENT || offset < HANDLER_BASE_OFFSET) return nullptr;
    int slot = (offset - HANDLER_BASE_OFFSET) / HANDLER_STRIDE;
    if (slot >= HANDLER_SLOTS || (offset - HANDLER_BASE_OFFSET) % HANDLER_STRIDE != 0) return nullptr;
    return handlers[slot];
}

void deliver_interrupts()
{
    if (delivering) return;
    delivering = true;
    while (interrupt_flag) {
        int irq = pic_acknowledge();
        if (irq < 0) break;
        int vector = irq < 8 ? irq + 8 : irq - 8 + 0x70;
        uint16_t offset = rd16((uint32_t)vector * 4);
        uint16_t segment = rd16((uint32_t)vector * 4 + 2);
        PcInterruptHandler handler = handler_at(segment, offset);
        // The processor clears IF on entry; iret puts the caller's flags back.
        interrupt_flag = false;
        if (handler != nullptr) {
            ++stats.program_work;
            handler();
        } else {
            pic_end_of_interrupt();
        }
        interrupt_flag = true;
    }
    delivering = false;
}

inline void enter()
{
    ++stats.machine_calls;
    time_step();
    if (devices_present) serial_advance(now_us());
}

inline void leave()
{
    if (pic_irr != 0) deliver_interrupts();
    if (host_hooks.machine_call != nullptr) host_hooks.machine_call();
}

}  // namespace

}  // namespace vpcx

using namespace vpcx;

void vpc_boot(const VpcMachine &description)
{
    machine = description;
    memset(memory, 0, sizeof memory);
    memset(&stats, 0, sizeof stats);
    worked_since_key_check = false;
    work_at_key_check = 0;
    memset(handlers, 0, sizeof handlers);
    interrupt_flag = true;
    delivering = false;
    fill_vector_table();
    wr16(BDA_EQUIPMENT, machine.equipment_word);
    wr8(BDA_KB_FLAGS_3, machine.enhanced_keyboard ? 0x10 : 0x00);
    time_boot();
    time_reset_midnight_reader();
    video_boot();
    keyboard_boot();
    pic_boot();
    serial_boot();
    mouse_boot();
}

const VpcMachine &vpc_machine() { return machine; }

int64_t vpc_now_us() { return now_us(); }

double vpc_time_of_day() { return time_of_day_seconds(); }

void vpc_pass_time(int64_t us)
{
    if (!machine.real_time && us > 0) virtual_us += us;
}

uint8_t *vpc_memory() { return memory; }

VpcStats vpc_stats() { return stats; }

void vpc_set_host_hooks(const VpcHostHooks &hooks) { host_hooks = hooks; }

void vpcx::host_key_check()
{
    worked_since_key_check = stats.program_work != work_at_key_check;
    work_at_key_check = stats.program_work;
    if (host_hooks.key_check != nullptr) host_hooks.key_check();
}

void pc_int(uint8_t number, PcRegs &regs)
{
    enter();
    switch (number) {
    case 0x10:
        // Reading the cursor or the mode changes nothing.
        if (regs.ah() != 0x03 && regs.ah() != 0x0F) ++stats.program_work;
        bios_video(regs);
        break;
    case 0x11: bios_equipment(regs); break;
    case 0x16: bios_keyboard(regs); break;
    case 0x1A: bios_time(regs); break;
    case 0x21: dos_services(regs); break;
    case 0x33: mouse_driver(regs); break;
    default: break;
    }
    leave();
}

uint8_t pc_inb(uint16_t port)
{
    enter();
    uint8_t value = 0xFF;
    if (port == 0x20 || port == 0x21) {
        value = pic_in(port);
    } else if (serial_port_owned(port)) {
        value = serial_in(port);
    }
    leave();
    return value;
}

void pc_outb(uint16_t port, uint8_t value)
{
    enter();
    ++stats.program_work;
    if (port == 0x20 || port == 0x21) {
        pic_out(port, value);
    } else if (serial_port_owned(port)) {
        serial_out(port, value);
    }
    leave();
}

uint8_t pc_peekb(uint16_t segment, uint16_t offset)
{
    enter();
    uint8_t v = rd8(linear(segment, offset));
    leave();
    return v;
}

uint16_t pc_peekw(uint16_t segment, uint16_t offset)
{
    enter();
    uint16_t v = (uint16_t)(rd8(linear(segment, offset)) | rd8(linear(segment, (uint16_t)(offset + 1))) << 8);
    leave();
    return v;
}

namespace {

inline void note_video_write(uint32_t address)
{
    if (address >= 0xB0000 && address < 0xC0000 && !video_write_inside(address)) ++stats.video_writes_outside;
}

}  // namespace

void pc_pokeb(uint16_t segment, uint16_t offset, uint8_t value)
{
    enter();
    ++stats.program_work;
    uint32_t a = linear(segment, offset);
    note_video_write(a);
    wr8(a, value);
    leave();
}

void pc_pokew(uint16_t segment, uint16_t offset, uint16_t value)
{
    enter();
    ++stats.program_work;
    uint32_t low = linear(segment, offset);
    uint32_t high = linear(segment, (uint16_t)(offset + 1));
    note_video_write(low);
    note_video_write(high);
    memory[low] = (uint8_t)value;
    memory[high] = (uint8_t)(value >> 8);
    leave();
}

namespace {

// A block that stays inside its segment and below the top of memory is one plain copy;
// one that wraps the offset (or memory) goes byte by byte, as the processor would.
bool contiguous(uint16_t offset, uint16_t words, uint32_t start)
{
    uint32_t bytes = 2u * words;
    return (uint32_t)offset + bytes <= 0x10000u && start + bytes <= MEMORY_SIZE;
}

}  // namespace

void pc_copy_from_far(uint16_t segment, uint16_t offset, uint16_t *dest, uint16_t words)
{
    enter();
    uint32_t start = linear(segment, offset);
    if (contiguous(offset, words, start)) {
        memcpy(dest, memory + start, 2u * words);   // both little-endian
    } else {
        for (uint16_t i = 0; i < words; ++i) {
            uint16_t o = (uint16_t)(offset + 2 * i);
            dest[i] = (uint16_t)(rd8(linear(segment, o)) | rd8(linear(segment, (uint16_t)(o + 1))) << 8);
        }
    }
    leave();
}

void pc_copy_to_far(uint16_t segment, uint16_t offset, const uint16_t *src, uint16_t words)
{
    enter();
    ++stats.program_work;
    uint32_t start = linear(segment, offset);
    if (contiguous(offset, words, start)) {
        uint32_t end = start + 2u * words;
        // Bytes in the video area but outside the current page.
        uint32_t lo = start > 0xB0000u ? start : 0xB0000u;
        uint32_t hi = end < 0xC0000u ? end : 0xC0000u;
        if (lo < hi) {
            uint32_t in_lo = lo > video_page_begin ? lo : video_page_begin;
            uint32_t in_hi = hi < video_page_end ? hi : video_page_end;
            uint32_t inside = in_lo < in_hi ? in_hi - in_lo : 0;
            stats.video_writes_outside += (hi - lo) - inside;
        }
        memcpy(memory + start, src, 2u * words);
    } else {
        for (uint16_t i = 0; i < words; ++i) {
            uint16_t o = (uint16_t)(offset + 2 * i);
            note_video_write(linear(segment, o));
            note_video_write(linear(segment, (uint16_t)(o + 1)));
            wr8(linear(segment, o), (uint8_t)src[i]);
            wr8(linear(segment, (uint16_t)(o + 1)), (uint8_t)(src[i] >> 8));
        }
    }
    leave();
}

void pc_disable_interrupts()
{
    enter();
    interrupt_flag = false;
    leave();
}

void pc_enable_interrupts()
{
    enter();
    interrupt_flag = true;
    leave();
}

PcFarPtr pc_interrupt_handler_address(PcInterruptHandler handler)
{
    int slot = 0;
    while (slot < HANDLER_SLOTS && handlers[slot] != nullptr && handlers[slot] != handler) ++slot;
    if (slot == HANDLER_SLOTS) slot = HANDLER_SLOTS - 1;
    handlers[slot] = handler;
    PcFarPtr p;
    p.segment = PROGRAM_SEGMENT;
    p.offset = (uint16_t)(HANDLER_BASE_OFFSET + slot * HANDLER_STRIDE);
    return p;
}
