#include "pc/linux_ports/irq_search.h"

#include <errno.h>
#include <sys/ioctl.h>

int irq_search_find(int fd)
{
    struct serial_struct before;
    if (ioctl(fd, TIOCGSERIAL, &before) != 0) return -1;
    struct serial_struct probing = before;
    probing.flags |= ASYNC_AUTO_IRQ;
    int found = -1;
    if (ioctl(fd, TIOCSSERIAL, &probing) == 0 && ioctl(fd, TIOCSERCONFIG) == 0) {
        struct serial_struct after;
        if (ioctl(fd, TIOCGSERIAL, &after) == 0) found = after.irq;
    }
    const int error = errno;
    // The search may also have found the UART's kind anew: the type goes back too.
    (void)ioctl(fd, TIOCSSERIAL, &before);
    errno = error;
    return found;
}

bool irq_search_move(int fd, int irq, IrqMove &move)
{
    move.moved = false;
    if (ioctl(fd, TIOCGSERIAL, &move.before) != 0) return false;
    if (move.before.irq == irq) return true;
    struct serial_struct there = move.before;
    there.irq = irq;
    if (ioctl(fd, TIOCSSERIAL, &there) != 0) return false;
    move.moved = true;
    return true;
}

void irq_search_restore(int fd, IrqMove &move)
{
    if (move.moved) (void)ioctl(fd, TIOCSSERIAL, &move.before);
    move.moved = false;
}
