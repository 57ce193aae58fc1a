// LINKORA's report on this machine's own serial ports, from what the kernel tells: the
// UART's kind from sysfs, the modem probed through the tty driver on the kernel's IRQ, and
// the kernel's mouse. Written with the DOS program's own report texts; the Linux-only
// findings (a port in use, one LINKORA may not open, the USB modems) have texts of their own.
#ifndef PC_LINUX_PORTS_PORT_REPORT_H
#define PC_LINUX_PORTS_PORT_REPORT_H

struct PortReportOptions {
    bool usb_modems = false;   // --alle: also /dev/ttyUSB* and /dev/ttyACM*
    bool irq_search = false;   // --irq-zoeken: the kernel finds each port's IRQ (root)
};

// Writes the whole report on standard output; the exit status.
int port_report(const PortReportOptions &options);

#endif
