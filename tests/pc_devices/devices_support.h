// Helpers for driving the virtual PC's devices at their ports.
#ifndef TESTS_PC_DEVICES_DEVICES_SUPPORT_H
#define TESTS_PC_DEVICES_DEVICES_SUPPORT_H

#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/virtual/vpc.h"

namespace devices_test {

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t COM2 = 0x2F8;
constexpr uint16_t IDLE_PORT = 0x80;   // nobody answers here: each read only costs time

enum : uint16_t { RBR = 0, THR = 0, DLL = 0, IER = 1, DLM = 1, IIR = 2, FCR = 2,
                  LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7 };

inline VpcMachine machine_with(VpcUartKind kind, VpcLineDevice line = VpcLineDevice::nothing, int irq = 4)
{
    VpcMachine m;
    m.com[0].kind = kind;
    m.com[0].irq = irq;
    m.com[0].line = line;
    return m;
}

inline uint8_t in(uint16_t base, uint16_t reg) { return pc_inb((uint16_t)(base + reg)); }
inline void out(uint16_t base, uint16_t reg, uint8_t v) { pc_outb((uint16_t)(base + reg), v); }

inline void idle_until(int64_t t)
{
    while (vpc_now_us() < t) pc_inb(IDLE_PORT);
}
inline void idle_us(int64_t us) { idle_until(vpc_now_us() + us); }

inline void set_line(uint16_t base, uint16_t divisor, uint8_t lcr)
{
    out(base, LCR, 0x80);
    out(base, DLL, (uint8_t)divisor);
    out(base, DLM, (uint8_t)(divisor >> 8));
    out(base, LCR, lcr);
}

// Polls LSR until `mask` is set; the virtual time at which it was seen, or -1.
inline int64_t wait_lsr(uint16_t base, uint8_t mask, int64_t limit_us = 2000000)
{
    int64_t end = vpc_now_us() + limit_us;
    while (vpc_now_us() < end)
        if (in(base, LSR) & mask) return vpc_now_us();
    return -1;
}

struct Arrival {
    uint8_t byte;
    int64_t at;
};

// Collects received bytes by polling LSR for `us` of virtual time.
inline std::vector<Arrival> receive_for(uint16_t base, int64_t us)
{
    std::vector<Arrival> got;
    int64_t end = vpc_now_us() + us;
    while (vpc_now_us() < end)
        if (in(base, LSR) & 0x01) got.push_back(Arrival{in(base, RBR), vpc_now_us()});
    return got;
}

// Sends bytes as a polling driver does: wait for THR empty, write. With `got`, bytes
// that arrive meanwhile are taken as well, as a driver's poll takes them.
inline void send(uint16_t base, const std::string &bytes, std::vector<Arrival> *got = nullptr)
{
    for (char c : bytes) {
        for (;;) {
            uint8_t lsr = in(base, LSR);
            if (got != nullptr && (lsr & 0x01)) got->push_back(Arrival{in(base, RBR), vpc_now_us()});
            if (lsr & 0x20) break;
        }
        out(base, THR, (uint8_t)c);
    }
}

inline std::string bytes_of(const std::vector<Arrival> &a)
{
    std::string s;
    for (const Arrival &x : a) s += (char)x.byte;
    return s;
}

}  // namespace devices_test

#endif
