#include "pc/linux_ports/irq_search.h"

#include <errno.h>
#include <sys/ioctl.h>

int irq_search_run(int fd, IrqSearch &search)
{
    search.saved = false;
    if (ioctl(fd, TIOCGSERIAL, &search.before) != 0) return -1;
    search.saved = true;
    struct serial_struct probing = search.before;
    probing.flags |= ASYNC_AUTO_IRQ;
    if (ioctl(fd, TIOCSSERIAL, &probing) != 0 || ioctl(fd, TIOCSERCONFIG) != 0) {
        const int error = errno;
        irq_search_restore(fd, search);
        errno = error;
        return -1;
    }
    struct serial_struct found;
    if (ioctl(fd, TIOCGSERIAL, &found) != 0) return -1;
    return found.irq;
}

void irq_search_restore(int fd, IrqSearch &search)
{
    if (!search.saved) return;
    // The search may also have found the UART's kind anew: the type goes back too.
    (void)ioctl(fd, TIOCSSERIAL, &search.before);
    search.saved = false;
}
