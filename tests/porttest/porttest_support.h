// Machines and snapshots for the port tester's tests.
#ifndef TESTS_PORTTEST_PORTTEST_SUPPORT_H
#define TESTS_PORTTEST_PORTTEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "pc/virtual/vpc.h"

namespace porttest_support {

inline uint16_t base_of(int port)
{
    static const uint16_t bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    return bases[port - 1];
}

inline VpcSerialPort uart(VpcUartKind kind, int irq, VpcLineDevice line = VpcLineDevice::nothing)
{
    VpcSerialPort p;
    p.kind = kind;
    p.irq = irq;
    p.line = line;
    return p;
}

inline VpcSerialPort modem(VpcUartKind kind, int irq)
{
    return uart(kind, irq, VpcLineDevice::hayes_modem);
}

// Programs what the driver saves, bypassing it: IER, MCR, LCR and the divisor latch.
inline void program_registers(int port, uint8_t ier, uint8_t mcr, uint8_t lcr, uint16_t divisor)
{
    uint16_t b = base_of(port);
    pc_outb((uint16_t)(b + 3), 0x80);
    pc_outb(b, (uint8_t)divisor);
    pc_outb((uint16_t)(b + 1), (uint8_t)(divisor >> 8));
    pc_outb((uint16_t)(b + 3), lcr);
    pc_outb((uint16_t)(b + 1), ier);
    pc_outb((uint16_t)(b + 4), mcr);
}

struct Snapshot {
    VpcUartState uart[4];
    PcFarPtr vectors[256];
    uint8_t pic_mask;
};

inline Snapshot snapshot()
{
    Snapshot s;
    for (int p = 1; p <= 4; ++p) s.uart[p - 1] = vpc_uart_state(p);
    for (int v = 0; v < 256; ++v) s.vectors[v] = vpc_vector((uint8_t)v);
    s.pic_mask = vpc_pic_mask();
    return s;
}

// Everything the driver saves is back: each UART's IER, MCR, LCR, DLL, DLM, every
// interrupt vector and the 8259 mask.
inline void expect_restored(const Snapshot &before, const Snapshot &after)
{
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE("COM" + std::to_string(p + 1));
        EXPECT_EQ(after.uart[p].ier, before.uart[p].ier);
        EXPECT_EQ(after.uart[p].mcr, before.uart[p].mcr);
        EXPECT_EQ(after.uart[p].lcr, before.uart[p].lcr);
        EXPECT_EQ(after.uart[p].dll, before.uart[p].dll);
        EXPECT_EQ(after.uart[p].dlm, before.uart[p].dlm);
    }
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(after.vectors[v].offset, before.vectors[v].offset) << "vector " << v;
        EXPECT_EQ(after.vectors[v].segment, before.vectors[v].segment) << "vector " << v;
    }
    EXPECT_EQ(after.pic_mask, before.pic_mask);
}

// The command and the standard word answer as a modem that echoes puts them in the ring.
constexpr const char COMMAND[] = "ATQ0E1V1\r";
constexpr const char ECHO_AND_OK[] = "ATQ0E1V1\r\r\nOK\r\n";

}  // namespace porttest_support

#endif
