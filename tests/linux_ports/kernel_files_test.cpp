// What LINKORA reads of the kernel's files, on fake trees: the UARTs in sysfs, the ports in
// use (console, lock files, other processes' open files), the mouse in /proc.
#include <gtest/gtest.h>

#include <string>

#include "pc/linux_ports/input_mouse.h"
#include "pc/linux_ports/port_use.h"
#include "pc/linux_ports/sysfs_ports.h"
#include "tests/linux_ports/fake_system.h"

using fake_system::FakeSystem;

TEST(SysfsPorts, TheKernelsTypeNumberGivesTheKind)
{
    struct Case { const char *type_file; bool uart; UartType type; } cases[] = {
        {"0\n", false, UART_UNKNOWN},
        {"1\n", true, UART_8250},
        {"2\n", true, UART_16450},
        {"3\n", true, UART_16550},
        {"4\n", true, UART_16550A},
        // Kinds outside the four (a 16650, a 16750, ...) are UARTs of a kind the report does
        // not name.
        {"6\n", true, UART_UNKNOWN},
        {"14\n", true, UART_UNKNOWN},
        {"", false, UART_UNKNOWN},
        {"vier\n", false, UART_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type_file);
        FakeSystem sys;
        sys.file("/sys/class/tty/ttyS2/type", c.type_file);
        sys.file("/sys/class/tty/ttyS2/irq", "5\n");
        const KernelPort port = sysfs_port("ttyS2");
        EXPECT_EQ(port.uart, c.uart);
        EXPECT_EQ(port.type, c.type);
        EXPECT_EQ(port.irq, c.uart ? 5 : 0);
    }
}

TEST(SysfsPorts, APortTheKernelDoesNotListHasNoUartAndAMissingIrqIsNone)
{
    FakeSystem sys;
    sys.file("/sys/class/tty/ttyS1/type", "4\n");
    EXPECT_FALSE(sysfs_port("ttyS0").uart);
    const KernelPort port = sysfs_port("ttyS1");
    EXPECT_TRUE(port.uart);
    EXPECT_EQ(port.irq, 0);
}

TEST(PortUse, TheKernelsConsoleLockFilesAndOtherProcessesHoldAPort)
{
    FakeSystem sys;
    sys.file("/proc/consoles", "tty0                 -WU (EC p  )    4:1\nttyS1                -W- (E  p a)    4:65\n");
    // ttyS2: locked by a living process, in the ten-digit form.
    sys.file("/var/lock/LCK..ttyS2", "      4242\n");
    sys.file("/proc/4242/comm", "minicom\n");
    // ttyS3: locked by a process that has ended; the lock is stale.
    sys.file("/var/lock/LCK..ttyS3", "      4343\n");
    // ttyUSB0: open in a process /proc shows, which links the open file to the device.
    fake_system::Line usb(false);
    sys.link("/dev/ttyUSB0", usb.device());
    sys.file("/proc/777/comm", "pppd\n");
    sys.link("/proc/777/fd/0", "/dev/null");
    sys.link("/proc/777/fd/5", usb.device());
    // ttyUSB1: locked in the old binary form.
    const int pid = 4242;
    sys.file("/var/lock/LCK..ttyUSB1", std::string((const char *)&pid, sizeof pid));
    // ttyACM0: a lock file that says no pid at all is held, to be safe.
    sys.file("/var/lock/LCK..ttyACM0", "?\n");

    struct Case { const char *tty; PortUse::Kind kind; long pid; const char *program; } cases[] = {
        {"ttyS0", PortUse::available, 0, ""},
        {"ttyS1", PortUse::console, 0, ""},
        {"ttyS2", PortUse::locked, 4242, "minicom"},
        {"ttyS3", PortUse::available, 0, ""},
        {"ttyUSB0", PortUse::open_elsewhere, 777, "pppd"},
        {"ttyUSB1", PortUse::locked, 4242, "minicom"},
        {"ttyACM0", PortUse::locked, 0, ""},
        // The console's name must match whole.
        {"tty", PortUse::available, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tty);
        const PortUse use = port_use(c.tty);
        EXPECT_EQ(use.kind, c.kind);
        if (c.kind == PortUse::available) continue;
        EXPECT_EQ(use.pid, c.pid);
        EXPECT_EQ(use.program, c.program);
    }
}

TEST(InputMouse, ASerialMouseTheKernelTookGoesBeforeAPs2One)
{
    const std::string keyboard =
        "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
        "N: Name=\"AT Translated Set 2 keyboard\"\n"
        "P: Phys=isa0060/serio0/input0\n"
        "H: Handlers=sysrq kbd leds event0 \n"
        "B: EV=120013\n\n";
    const std::string ps2 =
        "I: Bus=0011 Vendor=0002 Product=0006 Version=0000\n"
        "N: Name=\"ImExPS/2 Generic Explorer Mouse\"\n"
        "P: Phys=isa0060/serio1/input0\n"
        "H: Handlers=mouse0 event2 \n\n";
    const std::string serial =
        "I: Bus=0013 Vendor=0004 Product=0001 Version=0100\n"
        "N: Name=\"Microsoft Serial Mouse\"\n"
        "P: Phys=ttyS1/serio0/input0\n"
        "H: Handlers=mouse1 event3 \n\n";
    const std::string usb =
        "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
        "N: Name=\"Logitech USB Optical Mouse\"\n"
        "P: Phys=usb-0000:00:14.0-2/input0\n"
        "H: Handlers=mouse2 event5 \n\n";
    // A serial line the kernel took for something else than a mouse (a touch screen).
    const std::string serial_touch =
        "N: Name=\"Touchscreen\"\n"
        "P: Phys=ttyS0/serio0/input0\n"
        "H: Handlers=event4 \n\n";
    struct Case { const char *name; std::string devices; KernelMouse::Kind kind; const char *tty; } cases[] = {
        {"nothing", "", KernelMouse::none, ""},
        {"keyboard only", keyboard, KernelMouse::none, ""},
        {"ps2", keyboard + ps2, KernelMouse::ps2, ""},
        {"serial after ps2", keyboard + ps2 + serial, KernelMouse::serial, "ttyS1"},
        {"serial before ps2", serial + ps2, KernelMouse::serial, "ttyS1"},
        {"usb only", usb, KernelMouse::none, ""},
        {"serial touch screen", serial_touch + ps2, KernelMouse::ps2, ""},
        // The last block without its empty line.
        {"unterminated", serial.substr(0, serial.size() - 2), KernelMouse::serial, "ttyS1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KernelMouse mouse = input_mouse_of(c.devices);
        EXPECT_EQ(mouse.kind, c.kind);
        EXPECT_EQ(mouse.tty, c.tty);
    }
}

TEST(InputMouse, ReadFromTheKernelsListOrNoneWithoutIt)
{
    FakeSystem sys;
    EXPECT_EQ(input_mouse().kind, KernelMouse::none);
    sys.file("/proc/bus/input/devices", "P: Phys=ttyS3/serio0/input0\nH: Handlers=mouse0 event1 \n\n");
    const KernelMouse mouse = input_mouse();
    EXPECT_EQ(mouse.kind, KernelMouse::serial);
    EXPECT_EQ(mouse.tty, "ttyS3");
}
