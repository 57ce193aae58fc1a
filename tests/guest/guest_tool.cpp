// The guest's helper, built static: what a test guest does around linkora that busybox
// cannot. One command a call:
//   debugcon FILE          copy FILE to the emulator's debug console (port 0xE9)
//   serial DEV type|irq N  set the kernel's UART kind or IRQ for DEV (TIOCSSERIAL)
//   hold DEV [excl]        keep DEV open in a process of its own (exclusively with excl)
//   mouse DEV              hand DEV to the kernel as a serial mouse, as inputattach does,
//                          and return once the kernel lists it
//   input-wait TEXT        return once /proc/bus/input/devices holds TEXT
//   file-wait PATH         return once PATH is there
//   as UID GID PROG ARG... run PROG as that user, in no other group
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <linux/serio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

const unsigned short DEBUG_CONSOLE = 0xE9;

int fail(const char *what)
{
    perror(what);
    return 1;
}

int debugcon(const char *path)
{
    if (ioperm(DEBUG_CONSOLE, 1, 1) != 0) return fail("ioperm");
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return fail(path);
    unsigned char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) outb(buf[i], DEBUG_CONSOLE);
    }
    return 0;
}

int serial(const char *device, const char *field, int value)
{
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(device);
    struct serial_struct s;
    if (ioctl(fd, TIOCGSERIAL, &s) != 0) return fail("TIOCGSERIAL");
    if (strcmp(field, "type") == 0) s.type = value;
    else s.irq = value;
    if (ioctl(fd, TIOCSSERIAL, &s) != 0) return fail("TIOCSSERIAL");
    return 0;
}

bool input_lists(const char *text)
{
    FILE *f = fopen("/proc/bus/input/devices", "r");
    if (f == nullptr) return false;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    fclose(f);
    return all.find(text) != std::string::npos;
}

int input_wait(const char *text)
{
    while (!input_lists(text)) {
        struct timespec t = {0, 20 * 1000000};
        nanosleep(&t, nullptr);
    }
    return 0;
}

int file_wait(const char *path)
{
    while (access(path, F_OK) != 0) {
        struct timespec t = {0, 20 * 1000000};
        nanosleep(&t, nullptr);
    }
    return 0;
}

// The parent returns once the child holds the device: the descriptor is open before fork.
int hold(const char *device, bool exclusive, bool as_mouse)
{
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(device);
    if (exclusive && ioctl(fd, TIOCEXCL) != 0) return fail("TIOCEXCL");
    if (as_mouse) {
        int discipline = N_MOUSE;
        if (ioctl(fd, TIOCSETD, &discipline) != 0) return fail("TIOCSETD");
        unsigned long type = SERIO_MS;
        if (ioctl(fd, SPIOCSTYPE, &type) != 0) return fail("SPIOCSTYPE");
    }
    const pid_t pid = fork();
    if (pid < 0) return fail("fork");
    if (pid == 0) {
        setsid();
        // The serial mouse's line discipline registers the port while a read is waiting.
        if (as_mouse) {
            int flags = fcntl(fd, F_GETFL);
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            for (;;) (void)!read(fd, nullptr, 0);
        }
        for (;;) pause();
    }
    if (as_mouse) {
        std::string phys = std::string("Phys=") + (strrchr(device, '/') + 1) + "/serio";
        return input_wait(phys.c_str());
    }
    return 0;
}

int as_user(char **argv)
{
    const uid_t uid = (uid_t)atoi(argv[0]);
    const gid_t gid = (gid_t)atoi(argv[1]);
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return fail("as");
    execv(argv[2], argv + 2);
    return fail(argv[2]);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "guest_tool: what?\n");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "debugcon") return debugcon(argv[2]);
    if (command == "serial" && argc == 5) return serial(argv[2], argv[3], atoi(argv[4]));
    if (command == "hold") return hold(argv[2], argc > 3 && strcmp(argv[3], "excl") == 0, false);
    if (command == "mouse") return hold(argv[2], false, true);
    if (command == "input-wait") return input_wait(argv[2]);
    if (command == "file-wait") return file_wait(argv[2]);
    if (command == "as" && argc >= 5) return as_user(argv + 2);
    fprintf(stderr, "guest_tool: unknown command %s\n", argv[1]);
    return 2;
}
