// The resident mouse driver behind INT 33h. INT 33h reaches it only through its vector:
// with a null vector a real PC would jump to 0000:0000, here the call is counted and
// nothing else happens.
#include <map>

#include "pc/virtual/internal.h"

namespace vpcx {

namespace {

constexpr uint32_t VECTOR_33 = 0x33 * 4;
constexpr uint16_t DRIVER_VERSION = 0x0626;
constexpr uint8_t TYPE_BUS = 1, TYPE_SERIAL = 2, TYPE_PS2 = 4;
constexpr int PS2_IRQ = 12;

std::map<uint16_t, int> calls;
int null_calls = 0;

// What function 24h tells of the mouse: a serial mouse on one of the lines, else a PS/2
// mouse when the driver's IRQ is the auxiliary port's 12, else a bus mouse on its
// jumpered IRQ. The convention gives a PS/2 mouse's IRQ as 0.
void mouse_type_and_irq(uint8_t &type, uint8_t &irq)
{
    irq = (uint8_t)machine.mouse.irq;
    for (const VpcSerialPort &p : machine.com) {
        if (p.kind != VpcUartKind::none && p.line == VpcLineDevice::serial_mouse) {
            type = TYPE_SERIAL;
            return;
        }
    }
    if (machine.mouse.irq == PS2_IRQ) {
        type = TYPE_PS2;
        irq = 0;
        return;
    }
    type = TYPE_BUS;
}

}  // namespace

void mouse_boot()
{
    calls.clear();
    null_calls = 0;
    bool resident = machine.mouse.resident;
    wr16(VECTOR_33, resident ? machine.mouse.offset : 0);
    wr16(VECTOR_33 + 2, resident ? machine.mouse.segment : 0);
}

void mouse_driver(PcRegs &r)
{
    uint16_t offset = rd16(VECTOR_33), segment = rd16(VECTOR_33 + 2);
    if (offset == 0 && segment == 0) {
        ++null_calls;
        return;
    }
    // Some other code took the vector: the driver is not reached.
    if (!machine.mouse.resident || offset != machine.mouse.offset || segment != machine.mouse.segment) return;
    ++calls[r.ax];
    VpcMouseVariant variant = machine.mouse.variant;
    bool silent = variant == VpcMouseVariant::answers_nothing;
    switch (r.ax) {
    case 0x0000:
    case 0x0021:
        if (r.ax == 0x0021 && (silent || variant == VpcMouseVariant::no_function_21h)) break;
        if (silent) {
            r.ax = 0;
            break;
        }
        r.ax = r.ax == 0x0021 ? machine.mouse.software_reset_answer : 0xFFFF;
        r.bx = 2;
        break;
    case 0x0024:
        if (silent || variant == VpcMouseVariant::no_function_24h) break;
    {
        uint8_t type, irq;
        mouse_type_and_irq(type, irq);
        r.bx = DRIVER_VERSION;
        r.set_ch(type);
        r.set_cl(irq);
        break;
    }
    default:
        break;
    }
}

}  // namespace vpcx

using namespace vpcx;

int vpc_mouse_calls(uint16_t function)
{
    auto it = calls.find(function);
    return it == calls.end() ? 0 : it->second;
}

int vpc_null_vector_calls() { return null_calls; }
