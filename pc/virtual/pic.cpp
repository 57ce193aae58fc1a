// The 8259 interrupt controller (master, IRQ 0-7) as the BIOS leaves it: edge triggered,
// fully nested (IRQ 0 highest), vectors at IRQ + 8. The initialisation words are not
// modelled: the BIOS has already given them.
#include "pc/virtual/internal.h"

namespace vpcx {

uint8_t pic_irr = 0;

namespace {

// Timer, keyboard, cascade and floppy unmasked: what a PC's BIOS leaves at start.
constexpr uint8_t BOOT_MASK = 0xB8;

uint8_t imr = BOOT_MASK;
uint8_t isr = 0;
uint8_t lines = 0;        // the level of each IR input
bool read_isr = false;    // OCW3: port 0x20 reads ISR instead of IRR

uint8_t bit(int irq) { return (uint8_t)(1u << irq); }

// The highest-priority in-service level, or 8 when none is in service.
int highest_in_service()
{
    for (int i = 0; i < 8; ++i)
        if (isr & bit(i)) return i;
    return 8;
}

}  // namespace

void pic_boot()
{
    imr = BOOT_MASK;
    pic_irr = 0;
    isr = 0;
    lines = 0;
    read_isr = false;
}

uint8_t pic_in(uint16_t port)
{
    if (port == 0x21) return imr;
    return read_isr ? isr : pic_irr;
}

void pic_out(uint16_t port, uint8_t value)
{
    if (port == 0x21) {
        imr = value;
        return;
    }
    if (value & 0x10) return;  // ICW1: not modelled
    if (value & 0x08) {        // OCW3
        if (value & 0x02) read_isr = (value & 0x01) != 0;
        return;
    }
    // OCW2: non-specific EOI (001) and specific EOI (011); rotation commands are not used.
    switch (value & 0xE0) {
    case 0x20: pic_end_of_interrupt(); break;
    case 0x60: isr = (uint8_t)(isr & ~bit(value & 0x07)); break;
    default: break;
    }
}

void pic_set_line(int irq, bool level)
{
    if (irq < 0 || irq > 7) return;
    uint8_t b = bit(irq);
    bool was = (lines & b) != 0;
    if (level && !was) pic_irr |= b;                    // rising edge: a request
    if (!level) pic_irr = (uint8_t)(pic_irr & ~b);          // the request must be held until acknowledged
    lines = level ? (uint8_t)(lines | b) : (uint8_t)(lines & ~b);
}

int pic_acknowledge()
{
    uint8_t ready = (uint8_t)(pic_irr & ~imr);
    int limit = highest_in_service();
    for (int i = 0; i < limit; ++i) {
        if (ready & bit(i)) {
            pic_irr = (uint8_t)(pic_irr & ~bit(i));
            isr |= bit(i);
            return i;
        }
    }
    return -1;
}

void pic_end_of_interrupt()
{
    int i = highest_in_service();
    if (i < 8) isr = (uint8_t)(isr & ~bit(i));
}

}  // namespace vpcx

using namespace vpcx;

uint8_t vpc_pic_mask() { return imr; }
uint8_t vpc_pic_in_service() { return isr; }
uint8_t vpc_pic_request() { return pic_irr; }

PcFarPtr vpc_vector(uint8_t number)
{
    PcFarPtr p;
    p.offset = rd16((uint32_t)number * 4);
    p.segment = rd16((uint32_t)number * 4 + 2);
    return p;
}

bool vpc_interrupts_enabled() { return interrupt_flag; }
