// The kernel's own IRQ search for a serial port (root only): with ASYNC_AUTO_IRQ set,
// TIOCSERCONFIG has the driver make the UART interrupt and see which line it arrives on.
#ifndef PC_LINUX_PORTS_IRQ_SEARCH_H
#define PC_LINUX_PORTS_IRQ_SEARCH_H

#include <linux/serial.h>

// The IRQ the kernel finds for the open port (0 when it finds none), or -1 with errno when
// the search cannot be run. The port's kernel settings are put back as they were before it
// returns.
int irq_search_find(int fd);

// Moves the open port to another IRQ for a while; irq_search_restore puts it back.
struct IrqMove {
    bool moved = false;
    struct serial_struct before;
};
bool irq_search_move(int fd, int irq, IrqMove &move);
void irq_search_restore(int fd, IrqMove &move);

#endif
