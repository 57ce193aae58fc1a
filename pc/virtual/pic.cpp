// The 8259 interrupt controller. (First cut: no device raises a line yet.)
#include "pc/virtual/internal.h"

namespace vpcx {

namespace {
uint8_t mask = 0xB8;
}

void pic_boot() { mask = 0xB8; }
uint8_t pic_in(uint16_t port) { return port == 0x21 ? mask : 0x00; }
void pic_out(uint16_t port, uint8_t value)
{
    if (port == 0x21) mask = value;
}
void pic_set_line(int, bool) {}
int pic_acknowledge() { return -1; }
void pic_end_of_interrupt() {}

}  // namespace vpcx
