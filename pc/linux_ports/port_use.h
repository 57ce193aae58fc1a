// Whether something else already uses a serial port, so that LINKORA leaves it alone: the
// kernel's console, a UUCP lock file of a living process, or (where /proc shows it) another
// process that has the device open.
#ifndef PC_LINUX_PORTS_PORT_USE_H
#define PC_LINUX_PORTS_PORT_USE_H

#include <string>

struct PortUse {
    enum Kind { available, console, locked, open_elsewhere } kind = available;
    long pid = 0;              // the process, for locked and open_elsewhere
    std::string program;       // its name from /proc, when known
};

// tty: "ttyS0"; its device is /dev/<tty>.
PortUse port_use(const std::string &tty);

#endif
