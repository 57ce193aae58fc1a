#include "pc/linux_ports/sysfs_ports.h"

#include <stdlib.h>

#include "pc/linux_ports/system_root.h"

namespace {

// The kernel's numbers for the four kinds it tells apart with the same scratch and FIFO
// tests as the DOS program; 0 is no UART.
const long KERNEL_NO_UART = 0;
const long KERNEL_8250 = 1, KERNEL_16450 = 2, KERNEL_16550 = 3, KERNEL_16550A = 4;

// A file of one decimal number and a line feed.
bool read_number(const std::string &path, long &value)
{
    std::string text;
    if (!read_small_file(path, text)) return false;
    char *end = nullptr;
    value = strtol(text.c_str(), &end, 10);
    return end != text.c_str() && (*end == '\0' || *end == '\n');
}

}  // namespace

UartType kernel_uart_type(long kernel_type)
{
    switch (kernel_type) {
    case KERNEL_8250: return UART_8250;
    case KERNEL_16450: return UART_16450;
    case KERNEL_16550: return UART_16550;
    case KERNEL_16550A: return UART_16550A;
    default: return UART_UNKNOWN;
    }
}

KernelPort sysfs_port(const std::string &tty)
{
    KernelPort port;
    const std::string dir = system_path("/sys/class/tty/" + tty + "/");
    long type = KERNEL_NO_UART;
    if (!read_number(dir + "type", type) || type == KERNEL_NO_UART) return port;
    port.uart = true;
    port.type = kernel_uart_type(type);
    long irq = 0;
    if (read_number(dir + "irq", irq) && irq > 0 && irq < 1 << 16) port.irq = (int)irq;
    return port;
}
