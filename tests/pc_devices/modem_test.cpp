// The Hayes modem on COM1's line: its dialogue, byte for byte, and its timing.
#include <gtest/gtest.h>

#include "tests/pc_devices/devices_support.h"

using namespace devices_test;

namespace {

constexpr int64_t FRAME_1200 = 8333;

VpcMachine modem_machine(bool echo = true, const std::string &reply = "")
{
    VpcMachine m = machine_with(VpcUartKind::u16550a, VpcLineDevice::hayes_modem);
    m.com[0].modem_echo = echo;
    m.com[0].modem_reply = reply;
    return m;
}

// REPLY="": a modem that answers no command; it still echoes unless told not to.
VpcMachine silent_modem(bool echo)
{
    VpcMachine m = modem_machine(echo);
    m.com[0].modem_silent = true;
    return m;
}

// Sends the commands at 1200 8N1 and collects everything the modem sends back.
std::string dialogue(const VpcMachine &m, const std::vector<std::string> &commands)
{
    vpc_boot(m);
    set_line(COM1, 96, 0x03);
    out(COM1, MCR, 0x03);
    std::string got;
    for (const std::string &c : commands) {
        std::vector<Arrival> echo;
        send(COM1, c, &echo);
        got += bytes_of(echo) + bytes_of(receive_for(COM1, 1000000));
    }
    return got;
}

}  // namespace

TEST(Modem, AnswersTheProbeCommandWithEchoAndOk)
{
    EXPECT_EQ(dialogue(modem_machine(), {"ATQ0E1V1\r"}), "ATQ0E1V1\r\r\nOK\r\n");
    EXPECT_EQ(vpc_line_heard(1), "ATQ0E1V1\r");
}

TEST(Modem, DialogueTable)
{
    struct Case {
        const char *what;
        VpcMachine machine;
        std::vector<std::string> commands;
        std::string expected;
    } cases[] = {
        {"bare AT", modem_machine(), {"AT\r"}, "AT\r\r\nOK\r\n"},
        {"lower case", modem_machine(), {"at e1 q0\r"}, "at e1 q0\r\r\nOK\r\n"},
        {"unknown command", modem_machine(), {"ATY7\r"}, "ATY7\r\r\nERROR\r\n"},
        {"value out of range", modem_machine(), {"ATE2\r"}, "ATE2\r\r\nERROR\r\n"},
        {"numeric results", modem_machine(), {"ATV0\r", "ATX9\r"}, "ATV0\r0\rATX9\r4\r"},
        {"quiet", modem_machine(), {"ATQ1\r", "ATQ0\r"}, "ATQ1\rATQ0\r\r\nOK\r\n"},
        {"echo off for the next line", modem_machine(), {"ATE0\r", "AT\r"}, "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
        {"no AT: ignored", modem_machine(), {"HELLO\r"}, "HELLO\r"},
        {"backspace", modem_machine(), {"ATX\bE1\r"}, "ATX\bE1\r\r\nOK\r\n"},
        {"register query", modem_machine(), {"ATS3?\r"}, "ATS3?\r\r\n013\r\n\r\nOK\r\n"},
        {"dial: no line", modem_machine(), {"ATDT123\r"}, "ATDT123\r\r\nNO CARRIER\r\n"},
        {"no echo", modem_machine(false), {"ATQ0E1V1\r"}, "\r\nOK\r\n"},
        {"fixed reply", modem_machine(true, "OK\r"), {"ATQ0E1V1\r"}, "ATQ0E1V1\rOK\r"},
        {"fixed reply even to nonsense", modem_machine(false, "\r\nERROR\r\n"), {"ATY\r"}, "\r\nERROR\r\n"},
        {"long reply", modem_machine(false, std::string(75, 'x')), {"AT\r"}, std::string(75, 'x')},
        {"silent", silent_modem(true), {"ATQ0E1V1\r", "ATS3?\r", "ATY\r"}, "ATQ0E1V1\rATS3?\rATY\r"},
        {"silent without echo", silent_modem(false), {"ATQ0E1V1\r", "AT\r"}, ""},
    };
    for (Case &c : cases) EXPECT_EQ(dialogue(c.machine, c.commands), c.expected) << c.what;
}

TEST(Modem, AnswerLeavesAtTheLineSpeed)
{
    struct { uint16_t divisor; int64_t frame; } speeds[] = {{96, FRAME_1200}, {48, 4167}};
    for (auto sp : speeds) {
        vpc_boot(modem_machine());
        set_line(COM1, sp.divisor, 0x03);
        std::vector<Arrival> got;
        send(COM1, "ATQ0E1V1\r", &got);
        int64_t sent = -1;                         // when the CR has left the UART
        while (sent < 0) {
            uint8_t lsr = in(COM1, LSR);
            if (lsr & 0x01) got.push_back(Arrival{in(COM1, RBR), vpc_now_us()});
            if (lsr & 0x40) sent = vpc_now_us();
        }
        for (const Arrival &a : receive_for(COM1, 400000)) got.push_back(a);
        ASSERT_EQ(bytes_of(got), "ATQ0E1V1\r\r\nOK\r\n");
        // The echo runs one character and the modem's turnaround behind the command; the
        // answer follows the echoed CR back to back, one character time per byte.
        EXPECT_NEAR((double)(got.back().at - sent), 7.0 * (double)sp.frame + VPC_MODEM_TURNAROUND_US,
                    3.0 * VPC_VIRTUAL_STEP_US);
        for (size_t i = 10; i < got.size(); ++i)
            EXPECT_NEAR((double)(got[i].at - got[i - 1].at), (double)sp.frame, 2.0 * VPC_VIRTUAL_STEP_US) << i;
    }
}

TEST(Modem, FloodingModemNeverStops)
{
    VpcMachine m = modem_machine();
    m.com[0].modem_floods = true;
    vpc_boot(m);
    set_line(COM1, 96, 0x03);
    send(COM1, "ATQ0E1V1\r");
    idle_us(2000000);
    std::vector<Arrival> got = receive_for(COM1, 1000000);
    EXPECT_NEAR((double)got.size(), 1000000.0 / FRAME_1200, 2.0);
    // A counter 00h-FFh, one step a byte: nothing in between was lost or repeated.
    ASSERT_FALSE(got.empty());
    for (size_t i = 1; i < got.size(); ++i)
        ASSERT_EQ(got[i].byte, (uint8_t)(got[i - 1].byte + 1)) << i;
}

TEST(Modem, SerialMouseAndEmptyLineStaySilent)
{
    for (VpcLineDevice line : {VpcLineDevice::serial_mouse, VpcLineDevice::nothing}) {
        vpc_boot(machine_with(VpcUartKind::u16450, line));
        set_line(COM1, 96, 0x03);
        out(COM1, MCR, 0x03);
        EXPECT_EQ(in(COM1, MSR) & 0xF0, 0x00);
        send(COM1, "ATQ0E1V1\r");
        EXPECT_EQ(bytes_of(receive_for(COM1, 300000)), "");
        EXPECT_EQ(vpc_line_heard(1), "ATQ0E1V1\r");
    }
}

namespace {
std::string ring;
// One receive step per interrupt, reading IIR once, as the port tester's handler does.
void receive_step()
{
    pc_inb(COM1 + IIR);
    pc_inb(COM1 + MSR);
    if (pc_inb(COM1 + LSR) & 0x01) ring += (char)pc_inb(COM1 + RBR);
}
void receive_isr()
{
    receive_step();
    pc_outb(0x20, 0x20);
}
}  // namespace

// The answer reaches a handler only through the IRQ the UART is wired to. All four UART
// interrupts are on, so THR empty and received data keep meeting: every condition must
// still let INTR fall between characters, or the edge-triggered 8259 hears no more.
TEST(Modem, AnswerArrivesByInterruptOnTheWiredIrqOnly)
{
    for (int irq : {3, 4, 5}) {
        ring.clear();
        vpc_boot(modem_machine());                 // wired to IRQ 4
        set_line(COM1, 96, 0x03);
        pc_disable_interrupts();
        PcFarPtr p = pc_interrupt_handler_address(receive_isr);
        PcRegs r = {};
        r.ax = (uint16_t)(0x2508 + irq);
        r.ds = p.segment;
        r.dx = p.offset;
        pc_int(0x21, r);
        uint8_t mask = pc_inb(0x21);
        pc_outb(0x21, (uint8_t)(mask & ~(1 << irq)));
        out(COM1, IER, 0x00);
        for (uint16_t reg = 0; reg <= 6; ++reg) in(COM1, reg);
        out(COM1, IER, 0x0F);
        out(COM1, MCR, 0x0B);
        pc_enable_interrupts();
        for (char c : std::string("ATQ0E1V1\r")) {
            for (;;) {
                pc_disable_interrupts();
                receive_step();
                bool empty = (vpc_uart_state(1).lsr & 0x20) != 0;
                pc_enable_interrupts();
                if (empty) break;
            }
            out(COM1, THR, (uint8_t)c);
        }
        idle_us(1000000);
        // On other lines the polls while sending took part of the echo.
        if (irq == 4) EXPECT_EQ(ring, "ATQ0E1V1\r\r\nOK\r\n");
        else EXPECT_EQ(ring.find("OK"), std::string::npos) << irq;
        EXPECT_EQ(vpc_pic_in_service(), 0);
    }
}
