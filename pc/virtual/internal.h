// Shared inside pc/virtual only: the machine state and the entry points of each model.
#ifndef PC_VIRTUAL_INTERNAL_H
#define PC_VIRTUAL_INTERNAL_H

#include "pc/pc.h"
#include "pc/virtual/vpc.h"

namespace vpcx {

// Linear addresses.
constexpr uint32_t MEMORY_SIZE = 1u << 20;
constexpr uint32_t BDA = 0x400;
constexpr uint32_t BDA_EQUIPMENT = 0x410;
constexpr uint32_t BDA_KB_HEAD = 0x41A;
constexpr uint32_t BDA_KB_TAIL = 0x41C;
constexpr uint32_t BDA_KB_START = 0x480;   // word: buffer start offset in segment 40h
constexpr uint32_t BDA_KB_END = 0x482;
constexpr uint32_t BDA_VIDEO_MODE = 0x449;
constexpr uint32_t BDA_COLUMNS = 0x44A;
constexpr uint32_t BDA_CURSOR_POS = 0x450;   // 8 pages, column then row
constexpr uint32_t BDA_CURSOR_SHAPE = 0x460; // end line, then start line
constexpr uint32_t BDA_ROWS_MINUS_1 = 0x484;
constexpr uint32_t BDA_KB_FLAGS_3 = 0x496;

// Where the BIOS's own default interrupt handler (end of interrupt, iret) lives.
constexpr uint16_t BIOS_SEGMENT = 0xF000;
constexpr uint16_t BIOS_DEFAULT_IRQ_OFFSET = 0xFF53;
constexpr uint16_t BIOS_IRET_OFFSET = 0xFF54;
// The program's code segment, where pc_interrupt_handler_address places its entries.
constexpr uint16_t PROGRAM_SEGMENT = 0x1000;

extern uint8_t memory[MEMORY_SIZE];
extern VpcMachine machine;
extern bool interrupt_flag;
extern VpcStats stats;
// Whether the program worked (stats.program_work moved) between its last two key checks.
extern bool worked_since_key_check;

inline uint32_t linear(uint16_t segment, uint16_t offset)
{
    return (((uint32_t)segment << 4) + offset) & (MEMORY_SIZE - 1);
}
inline uint8_t rd8(uint32_t a) { return memory[a & (MEMORY_SIZE - 1)]; }
inline uint16_t rd16(uint32_t a) { return (uint16_t)(rd8(a) | (rd8(a + 1) << 8)); }
inline void wr8(uint32_t a, uint8_t v) { memory[a & (MEMORY_SIZE - 1)] = v; }
inline void wr16(uint32_t a, uint16_t v) { wr8(a, (uint8_t)v); wr8(a + 1, (uint8_t)(v >> 8)); }

// Time (time.cpp). Every call into the machine steps it, so the fast path is inline.
extern int64_t virtual_us;
void time_boot();
int64_t real_now_us();
inline void time_step()           // one call into the machine
{
    if (!machine.real_time) virtual_us += machine.virtual_step_us;
}
inline int64_t now_us() { return machine.real_time ? real_now_us() : virtual_us; }
double time_of_day_seconds();     // seconds since the midnight of the boot day (may exceed a day)

// Video BIOS (bios_video.cpp).
void video_boot();
void bios_video(PcRegs &r);
// The current mode's page of video memory, [begin, end) as linear addresses.
extern uint32_t video_page_begin, video_page_end;
inline bool video_write_inside(uint32_t address)
{
    return address >= video_page_begin && address < video_page_end;
}

// Keyboard BIOS (bios_keyboard.cpp).
void keyboard_boot();
void bios_keyboard(PcRegs &r);

// Other BIOS and DOS services (bios_misc.cpp).
void bios_equipment(PcRegs &r);
void bios_time(PcRegs &r);
void dos_services(PcRegs &r);
void time_reset_midnight_reader();

// Interrupt controller (pic.cpp).
void pic_boot();
uint8_t pic_in(uint16_t port);
void pic_out(uint16_t port, uint8_t value);
void pic_set_line(int irq, bool level);   // an device's interrupt output
extern uint8_t pic_irr;                   // requests latched, masked or not
int pic_acknowledge();                    // next IRQ to deliver now, or -1 (marks it in service)
void pic_end_of_interrupt();              // non-specific EOI, as the BIOS default handler gives

// Serial slots and what sits on their lines (serial.cpp).
void serial_boot();
bool serial_port_owned(uint16_t port);
uint8_t serial_in(uint16_t port);
void serial_out(uint16_t port, uint8_t value);
void serial_advance(int64_t now);         // time passes: transmission, modem answers
// Whether any device can raise an interrupt line; without one, calls skip the devices.
extern bool devices_present;

// Mouse driver behind INT 33h (mouse.cpp).
void mouse_boot();
void mouse_driver(PcRegs &r);

// pc/host's hook, run at every INT 16h key check (machine.cpp).
void host_key_check();

// Running a program (run.cpp): the key script ran out while the program waits.
void run_script_exhausted();
bool run_active();
void run_capture_screen();

}  // namespace vpcx

#endif
