// The four serial slots. (First cut: all empty.)
#include "pc/virtual/internal.h"

namespace vpcx {

void serial_boot() {}
bool serial_port_owned(uint16_t) { return false; }
uint8_t serial_in(uint16_t) { return 0xFF; }
void serial_out(uint16_t, uint8_t) {}
void serial_advance(int64_t) {}

}  // namespace vpcx
