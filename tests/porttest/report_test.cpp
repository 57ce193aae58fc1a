// LINKORA's whole report, byte for byte, on described machines; and after every run the
// UARTs, the interrupt vectors and the 8259 mask as they were before it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pc/virtual/vpc.h"
#include "porttest/report.h"
#include "tests/porttest/porttest_support.h"

using namespace porttest_support;

namespace {

const std::string TITLE =
    "LINKORA 1.2a : onderzoek van de seriele poorten COM1 tot en met COM4 en de muis\n\n";
const std::string NO_MODEM = " IRQ 2\b3\b4\b5\b6\b7\b8\b? geen HAYES MODEM \n";

std::string absent(int port) { return "COM" + std::to_string(port) + ": afwezig\n"; }

std::string modem_on(int irq)
{
    std::string s = " IRQ 2";
    for (int i = 3; i <= irq; ++i) s += "\b" + std::to_string(i);
    return s + "\b" + std::to_string(irq) + " HAYES MODEM \n";
}

struct ReportCase {
    const char *name;
    std::function<void(VpcMachine &)> describe;
    std::string expected;
};

void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.name; }


void nothing(VpcMachine &) {}

// A machine with one port described and the others empty; the report's other lines.
std::string with_com1(const std::string &line)
{
    return TITLE + "COM1:" + line + absent(2) + absent(3) + absent(4);
}

std::string xs(size_t n) { return std::string(n, 'x'); }

VpcSerialPort replying(VpcUartKind kind, int irq, bool echo, const std::string &reply)
{
    VpcSerialPort p = modem(kind, irq);
    p.modem_echo = echo;
    p.modem_reply = reply;
    return p;
}

const ReportCase cases[] = {
    {"no_uart_no_mouse", nothing, TITLE + absent(1) + absent(2) + absent(3) + absent(4)},
    {"u8250", [](VpcMachine &m) { m.com[0] = uart(VpcUartKind::u8250, 4); },
     with_com1(" UART 8250 " + NO_MODEM)},
    {"u16450", [](VpcMachine &m) { m.com[0] = uart(VpcUartKind::u16450, 4); },
     with_com1(" UART 16450 " + NO_MODEM)},
    {"u16550", [](VpcMachine &m) { m.com[0] = uart(VpcUartKind::u16550, 4); },
     with_com1(" UART 16550 (GEEN FIFO) " + NO_MODEM)},
    {"u16550_fifo_bits_01",
     [](VpcMachine &m) {
         m.com[0] = uart(VpcUartKind::u16550, 4);
         m.com[0].fifo_bits_01 = true;
     },
     with_com1(" UART 16550 (GEEN FIFO) " + NO_MODEM)},
    {"u16550a", [](VpcMachine &m) { m.com[0] = uart(VpcUartKind::u16550a, 4); },
     with_com1(" UART 16550A (FIFO) " + NO_MODEM)},
    {"modem_on_irq2", [](VpcMachine &m) { m.com[0] = modem(VpcUartKind::u16550a, 2); },
     with_com1(" UART 16550A (FIFO)  IRQ 2\b2 HAYES MODEM \n")},
    {"modem_on_irq4", [](VpcMachine &m) { m.com[0] = modem(VpcUartKind::u16550a, 4); },
     with_com1(" UART 16550A (FIFO)  IRQ 2\b3\b4\b4 HAYES MODEM \n")},
    {"modem_on_irq7", [](VpcMachine &m) { m.com[0] = modem(VpcUartKind::u8250, 7); },
     with_com1(" UART 8250 " + modem_on(7))},
    {"modem_not_wired", [](VpcMachine &m) { m.com[0] = modem(VpcUartKind::u16450, -1); },
     with_com1(" UART 16450 " + NO_MODEM)},
    {"modem_on_unprobed_irq1", [](VpcMachine &m) { m.com[0] = modem(VpcUartKind::u16450, 1); },
     with_com1(" UART 16450 " + NO_MODEM)},
    // Only the type test's own presence test fails; the IRQ search still runs.
    {"second_presence_test_fails",
     [](VpcMachine &m) {
         m.com[0] = modem(VpcUartKind::u16550a, 4);
         m.com[0].fails_second_presence_test = true;
     },
     with_com1(" UART ? " + modem_on(4))},
    {"ok_without_final_byte",
     [](VpcMachine &m) { m.com[0] = replying(VpcUartKind::u16450, 4, true, "\r\nOK\r"); },
     with_com1(" UART 16450 " + NO_MODEM)},
    {"error_answer",
     [](VpcMachine &m) { m.com[0] = replying(VpcUartKind::u16450, 4, true, "\r\nERROR\r\n"); },
     with_com1(" UART 16450 " + NO_MODEM)},
    {"three_byte_answer",
     [](VpcMachine &m) { m.com[0] = replying(VpcUartKind::u16450, 4, false, "OK\r"); },
     with_com1(" UART 16450 " + NO_MODEM)},
    {"seventy_one_bytes",
     [](VpcMachine &m) { m.com[0] = replying(VpcUartKind::u16450, 4, false, xs(66) + "OK\r\nZ"); },
     with_com1(" UART 16450 " + modem_on(4))},
    {"ok_after_seventy_one_bytes",
     [](VpcMachine &m) { m.com[0] = replying(VpcUartKind::u16450, 4, false, xs(70) + "OK\r\n"); },
     with_com1(" UART 16450 " + NO_MODEM)},
    {"mouse_full", [](VpcMachine &m) { m.mouse = VpcMouseDriver{true, VpcMouseVariant::full, 4}; },
     TITLE + absent(1) + absent(2) + absent(3) + absent(4) + "\nMUIS: IRQ 4\n"},
    {"mouse_without_21h",
     [](VpcMachine &m) { m.mouse = VpcMouseDriver{true, VpcMouseVariant::no_function_21h, 5}; },
     TITLE + absent(1) + absent(2) + absent(3) + absent(4) + "\nMUIS: IRQ 5\n"},
    {"mouse_without_24h",
     [](VpcMachine &m) { m.mouse = VpcMouseDriver{true, VpcMouseVariant::no_function_24h, 3}; },
     TITLE + absent(1) + absent(2) + absent(3) + absent(4) + "\nMUIS: IRQ 0\n"},
    {"mouse_answering_nothing",
     [](VpcMachine &m) { m.mouse = VpcMouseDriver{true, VpcMouseVariant::answers_nothing, 3}; },
     TITLE + absent(1) + absent(2) + absent(3) + absent(4)},
    {"four_ports_and_a_mouse",
     [](VpcMachine &m) {
         m.com[0] = modem(VpcUartKind::u16550a, 4);
         m.com[1] = uart(VpcUartKind::u8250, 3, VpcLineDevice::serial_mouse);
         m.com[3] = modem(VpcUartKind::u16450, 3);
         m.mouse = VpcMouseDriver{true, VpcMouseVariant::full, 3};
     },
     TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) + "COM2: UART 8250 " + NO_MODEM + absent(3) +
         "COM4: UART 16450 " + modem_on(3) + "\nMUIS: IRQ 3\n"},
    // Faults.
    {"transmitter_never_empties",
     [](VpcMachine &m) {
         m.com[0] = modem(VpcUartKind::u16550a, 4);
         m.com[0].transmitter_stuck = true;
     },
     with_com1(" UART 16550A (FIFO) " + NO_MODEM)},
    {"modem_floods",
     [](VpcMachine &m) {
         m.com[0] = modem(VpcUartKind::u16550a, 4);
         m.com[0].modem_floods = true;
     },
     with_com1(" UART 16550A (FIFO) " + NO_MODEM)},
    {"spurious_interrupts",
     [](VpcMachine &m) {
         m.com[1] = modem(VpcUartKind::u16450, 5);
         m.com[1].spurious_irq = true;
     },
     TITLE + absent(1) + "COM2: UART 16450 " + modem_on(5) + absent(3) + absent(4)},
    {"another_card_pulses_an_unprobed_line",
     [](VpcMachine &m) {
         m.com[0] = modem(VpcUartKind::u16550a, 3);
         m.pulsed_irqs = {6};
     },
     with_com1(" UART 16550A (FIFO) " + modem_on(3))},
};

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, IsWrittenByteForByteAndLeavesThePcAsFound)
{
    VpcMachine m;
    GetParam().describe(m);
    vpc_boot(m);
    // Values of the user's own in every UART, so that a register left changed shows.
    for (int port = 1; port <= 4; ++port) {
        if (m.com[port - 1].kind != VpcUartKind::none) program_registers(port, 0x05, 0x01, 0x1B, 0x0030);
    }
    Snapshot before = snapshot();

    VpcRunResult run = vpc_run_main(linkora_main, "LINKORA", {});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.out, GetParam().expected);
    EXPECT_EQ(run.err, "");
    // The run ends by hiding the cursor of the mouse driver it found.
    const bool mouse_found = GetParam().expected.find("MUIS") != std::string::npos;
    EXPECT_EQ(vpc_mouse_calls(0x02), mouse_found ? 1 : 0);
    expect_restored(before, snapshot());
    EXPECT_TRUE(vpc_interrupts_enabled());
    EXPECT_EQ(vpc_pic_in_service(), 0);
}

INSTANTIATE_TEST_SUITE_P(Machines, Report, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ReportCase> &param) {
                             return std::string(param.param.name);
                         });

// The host build's machine when nothing is described.
TEST(Report, DefaultMachine)
{
    VpcMachine m;
    std::string error;
    ASSERT_TRUE(vpc_parse_machine(VPC_DEFAULT_DEVICES, m, error)) << error;
    vpc_boot(m);
    Snapshot before = snapshot();
    VpcRunResult run = vpc_run_main(linkora_main, "LINKORA", {});
    EXPECT_EQ(run.out, TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) + "COM2: UART 16450 " +
                           NO_MODEM + absent(3) + absent(4) + "\nMUIS: IRQ 3\n");
    expect_restored(before, snapshot());
}

}  // namespace
