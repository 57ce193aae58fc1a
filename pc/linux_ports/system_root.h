// Where the kernel's files (/sys, /proc), the lock files (/var/lock) and the devices (/dev)
// are found. On a running system that is /; the tests set up a tree of their own under a
// directory and point here at it. The program itself never sets it.
#ifndef PC_LINUX_PORTS_SYSTEM_ROOT_H
#define PC_LINUX_PORTS_SYSTEM_ROOT_H

#include <string>

void system_root_set(const std::string &directory);

// An absolute path of the running system ("/sys/class/tty"), as found under the root.
std::string system_path(const std::string &absolute);

// Whether the root is the running system's own (then /proc tells of real processes).
bool system_root_is_real();

// The whole of a small file, or false when it cannot be read.
bool read_small_file(const std::string &path, std::string &text);

#endif
