// The mouse the kernel has, from /proc/bus/input/devices: a serial mouse it has taken on a
// serial port (Phys=ttyS1/serio0/input0), or a PS/2 mouse on the keyboard controller's
// auxiliary port (Phys=isa0060/serio1/input0).
#ifndef PC_LINUX_PORTS_INPUT_MOUSE_H
#define PC_LINUX_PORTS_INPUT_MOUSE_H

#include <string>

struct KernelMouse {
    enum Kind { none, serial, ps2 } kind = none;
    std::string tty;   // the serial port's name ("ttyS1") for a serial mouse
};

// A serial mouse goes before a PS/2 one: the report is about the serial ports.
KernelMouse input_mouse_of(const std::string &devices);

KernelMouse input_mouse();

#endif
