#include "pc/linux_ports/input_mouse.h"

#include "pc/linux_ports/system_root.h"

namespace {

// Whether one of the handlers is a mouse's ("mouse0", "mouse12").
bool has_mouse_handler(const std::string &handlers)
{
    size_t at = 0;
    while (at < handlers.size()) {
        size_t end = handlers.find(' ', at);
        if (end == std::string::npos) end = handlers.size();
        if (handlers.compare(at, 5, "mouse") == 0 && end - at > 5) return true;
        at = end + 1;
    }
    return false;
}

void judge(const std::string &phys, const std::string &handlers, KernelMouse &found)
{
    if (!has_mouse_handler(handlers)) return;
    const size_t slash = phys.find('/');
    const std::string first = phys.substr(0, slash);
    if (first.compare(0, 4, "ttyS") == 0 && first.size() > 4 &&
        first.find_first_not_of("0123456789", 4) == std::string::npos && slash != std::string::npos) {
        if (found.kind != KernelMouse::serial) {
            found.kind = KernelMouse::serial;
            found.tty = first;
        }
    } else if (first == "isa0060" && phys.compare(slash + 1, 5, "serio") == 0) {
        if (found.kind == KernelMouse::none) found.kind = KernelMouse::ps2;
    }
}

}  // namespace

KernelMouse input_mouse_of(const std::string &devices)
{
    // Blocks of "X: ..." lines, one per device, an empty line between them.
    KernelMouse found;
    std::string phys, handlers;
    size_t at = 0;
    while (at <= devices.size()) {
        size_t end = devices.find('\n', at);
        if (end == std::string::npos) end = devices.size();
        const std::string line = devices.substr(at, end - at);
        if (line.empty()) {
            judge(phys, handlers, found);
            phys.clear();
            handlers.clear();
        } else if (line.compare(0, 8, "P: Phys=") == 0) {
            phys = line.substr(8);
        } else if (line.compare(0, 12, "H: Handlers=") == 0) {
            handlers = line.substr(12);
        }
        at = end + 1;
    }
    judge(phys, handlers, found);
    return found;
}

KernelMouse input_mouse()
{
    std::string devices;
    if (!read_small_file(system_path("/proc/bus/input/devices"), devices)) return KernelMouse();
    return input_mouse_of(devices);
}
