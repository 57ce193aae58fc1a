#include "porttest/mousedrv.h"

#include "pc/pc.h"

namespace {

const uint8_t MOUSE_INT = 0x33;
const uint16_t MOUSE_RESET_AND_STATUS = 0x00;
const uint16_t MOUSE_HIDE_CURSOR = 0x02;
const uint16_t MOUSE_SOFTWARE_RESET = 0x21;
const uint16_t MOUSE_VERSION_TYPE_IRQ = 0x24;

// -1 not yet tested, 0 no driver, 1 driver present.
int16_t mousedrv_state = -1;

uint16_t mouse_call(uint16_t function, PcRegs &r)
{
    r.ax = function;
    pc_int(MOUSE_INT, r);
    return r.ax;
}

}  // namespace

void mousedrv_open()
{
    uint16_t offset = pc_peekw(0x0000, MOUSE_INT * 4);
    uint16_t segment = pc_peekw(0x0000, MOUSE_INT * 4 + 2);
    if (offset == 0 && segment == 0) {
        // Calling through a null vector would jump to 0000:0000.
        mousedrv_state = 0;
        return;
    }
    PcRegs r = {};
    if (mouse_call(MOUSE_SOFTWARE_RESET, r) != MOUSE_SOFTWARE_RESET) {
        mousedrv_state = 1;
        return;
    }
    r = PcRegs{};
    mousedrv_state = mouse_call(MOUSE_RESET_AND_STATUS, r) != 0 ? 1 : 0;
}

int16_t mousedrv_present() { return mousedrv_state > 0 ? 1 : 0; }

int16_t mousedrv_irq()
{
    // A driver without function 24h leaves CX as it was: 0.
    PcRegs r = {};
    r.cx = 0;
    mouse_call(MOUSE_VERSION_TYPE_IRQ, r);
    return r.cl();
}

void mousedrv_close()
{
    if (mousedrv_state > 0) {
        PcRegs r = {};
        mouse_call(MOUSE_HIDE_CURSOR, r);
    }
    mousedrv_state = -1;
}
