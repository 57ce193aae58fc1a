// What the kernel tells of a serial port in /sys/class/tty/<name>/, read without opening
// the port and without root.
#ifndef PC_LINUX_PORTS_SYSFS_PORTS_H
#define PC_LINUX_PORTS_SYSFS_PORTS_H

#include <string>

#include "serial/uart_detect.h"

struct KernelPort {
    bool uart = false;              // the kernel found a UART there
    UartType type = UART_UNKNOWN;   // its kind; UART_UNKNOWN for one outside the 8250 family
    int irq = 0;                    // the kernel's IRQ for it (0: none)
};

// "ttyS0" for COM1.
KernelPort sysfs_port(const std::string &tty);

// The kernel's port type number (the "type" file) as the report's kind of UART.
UartType kernel_uart_type(long kernel_type);

#endif
