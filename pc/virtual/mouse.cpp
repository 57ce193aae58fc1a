// The resident mouse driver behind INT 33h. (First cut: none resident.)
#include "pc/virtual/internal.h"

namespace vpcx {

void mouse_boot() {}
void mouse_driver(PcRegs &) {}

}  // namespace vpcx
