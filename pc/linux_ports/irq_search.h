// The kernel's own IRQ search for a serial port (root only): with ASYNC_AUTO_IRQ set,
// TIOCSERCONFIG has the driver make the UART interrupt and see which line it arrives on.
// The port's kernel settings are saved first and put back by irq_search_restore.
#ifndef PC_LINUX_PORTS_IRQ_SEARCH_H
#define PC_LINUX_PORTS_IRQ_SEARCH_H

#include <linux/serial.h>

struct IrqSearch {
    bool saved = false;
    struct serial_struct before;
};

// The IRQ the kernel found (0 when it found none), or -1 with errno when the search could
// not be run. The port then stays on the found IRQ until irq_search_restore.
int irq_search_run(int fd, IrqSearch &search);

void irq_search_restore(int fd, IrqSearch &search);

#endif
