// The four serial slots, what sits on their lines, and the IRQ lines they and the other
// cards on the bus drive.
#include <memory>

#include "pc/virtual/internal.h"
#include "pc/virtual/modem_model.h"
#include "pc/virtual/uart_model.h"

namespace vpcx {

namespace {

constexpr uint16_t BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct Slot {
    bool present = false;
    int irq = -1;
    UartModel uart;
    std::unique_ptr<LineDevice> line;
};

Slot slots[4];
// What each port's telephone line reaches; kept across boots.
std::shared_ptr<VpcRemote> remotes[4];
// Lines outside the machine in place of the description's devices; kept across boots.
std::shared_ptr<VpcSerialLine> outside_lines[4];

// Another card that pulses its IRQ line now and then.
struct PulsedLine {
    int irq;
    Pulser pulser;
};
std::vector<PulsedLine> other_cards;
uint8_t driven_lines = 0;   // the IRQ lines some card is wired to

int slot_of(uint16_t port)
{
    for (int i = 0; i < 4; ++i)
        if (slots[i].present && port >= BASES[i] && port < BASES[i] + 8) return i;
    return -1;
}

// Several outputs on one line: any one high raises it.
void drive_irq_lines(int64_t now)
{
    bool level[8] = {};
    for (Slot &s : slots)
        if (s.present && s.irq >= 0 && s.irq < 8 && s.uart.bus_interrupt(now)) level[s.irq] = true;
    for (PulsedLine &p : other_cards)
        if (p.pulser.high()) level[p.irq] = true;
    for (int i = 0; i < 8; ++i)
        if (driven_lines & (1u << i)) pic_set_line(i, level[i]);
}

}  // namespace

void serial_boot()
{
    for (int i = 0; i < 4; ++i) {
        Slot &s = slots[i];
        const VpcSerialPort &port = machine.com[i];
        s.present = port.kind != VpcUartKind::none;
        s.irq = port.irq;
        s.line = outside_lines[i] ? make_outside_line(outside_lines[i]) : make_line_device(port);
        s.line->attach_remote(remotes[i]);
        s.uart.boot(port, s.line.get());
    }
    driven_lines = 0;
    for (const Slot &s : slots)
        if (s.present && s.irq >= 0 && s.irq < 8) driven_lines = (uint8_t)(driven_lines | 1u << s.irq);
    other_cards.clear();
    for (int irq : machine.pulsed_irqs) {
        if (irq < 0 || irq > 7) continue;
        PulsedLine p;
        p.irq = irq;
        p.pulser.boot();
        other_cards.push_back(p);
        driven_lines = (uint8_t)(driven_lines | 1u << irq);
    }
    devices_present = !other_cards.empty();
    for (const Slot &s : slots) devices_present = devices_present || s.present;
    drive_irq_lines(0);
}

namespace {

// Who follows the characters the program takes from a UART.
struct ReceivedTap {
    int port = 0;
    void (*taken)(uint8_t byte, bool carrier) = nullptr;
};
ReceivedTap received_tap;

}  // namespace

bool serial_port_owned(uint16_t port) { return slot_of(port) >= 0; }

uint8_t serial_in(uint16_t port)
{
    int i = slot_of(port);
    if (i < 0) return 0xFF;
    int64_t now = now_us();
    // A read of the data register with the divisor latch off takes a received character.
    const bool takes = port == BASES[i] && received_tap.taken != nullptr && slots[i].uart.holds_received() &&
                       (slots[i].uart.state(now).lcr & LCR_DLAB) == 0;
    uint8_t v = slots[i].uart.read(port - BASES[i], now);
    if (takes && received_tap.port == i + 1) received_tap.taken(v, (slots[i].uart.state(now).msr & MSR_DCD) != 0);
    drive_irq_lines(now);
    return v;
}


void serial_out(uint16_t port, uint8_t value)
{
    int i = slot_of(port);
    if (i < 0) return;
    int64_t now = now_us();
    slots[i].uart.write(port - BASES[i], value, now);
    drive_irq_lines(now);
}

void serial_advance(int64_t now)
{
    for (Slot &s : slots)
        if (s.present) s.uart.advance(now);
    for (PulsedLine &p : other_cards) p.pulser.advance(now);
    drive_irq_lines(now);
}

}  // namespace vpcx

using namespace vpcx;

VpcUartState vpc_uart_state(int port)
{
    if (port < 1 || port > 4) {
        UartModel empty;
        return empty.state(0);
    }
    return slots[port - 1].uart.state(now_us());
}

void vpc_set_remote(int port, std::shared_ptr<VpcRemote> remote)
{
    if (port < 1 || port > 4) return;
    remotes[port - 1] = remote;
    if (slots[port - 1].line) slots[port - 1].line->attach_remote(std::move(remote));
}

void vpc_set_serial_line(int port, std::shared_ptr<VpcSerialLine> line)
{
    if (port >= 1 && port <= 4) outside_lines[port - 1] = std::move(line);
}

int64_t vpc_next_line_event_us()
{
    int64_t next = NEVER;
    for (Slot &s : slots) {
        if (!s.present) continue;
        int64_t t = s.uart.next_line_event();
        if (t < next) next = t;
    }
    return next == NEVER ? -1 : next;
}

bool vpc_received_unread()
{
    for (const Slot &s : slots)
        if (s.present && s.uart.holds_received()) return true;
    return false;
}

int64_t vpc_next_work_us()
{
    const int64_t now = now_us();
    if (worked_since_key_check || vpc_received_unread()) return now;
    int64_t next = vpc_next_line_event_us();
    if (next < 0) next = NEVER;
    for (int i = 0; i < 4; ++i) {
        if (!slots[i].present) continue;
        int64_t own = slots[i].uart.transmitted_at();
        // The modem takes more of the far end's bytes once it has passed on what it holds.
        if (own < next) next = own;
        if (remotes[i] && remotes[i]->holds_bytes() && next == NEVER) next = now + VPC_HELD_BYTES_LOOK_US;
        if (outside_lines[i] && now + VPC_OUTSIDE_STATUS_LOOK_US < next) next = now + VPC_OUTSIDE_STATUS_LOOK_US;
    }
    return next == NEVER ? -1 : next;
}

std::string vpc_line_heard(int port)
{
    if (port < 1 || port > 4 || !slots[port - 1].line) return std::string();
    return slots[port - 1].line->heard();
}

void vpc_tap_received(int port, void (*taken)(uint8_t byte, bool carrier))
{
    received_tap.port = port;
    received_tap.taken = taken;
}
