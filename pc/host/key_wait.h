// How the host answers the program's keyboard checks while the program waits for a key.
// The program polls without pause: a check, then one slot of its idle work, over and over.
// A check that finds nothing pending lets the process sleep until the next thing that can
// change what the terminal shows or what the program does: input on the terminal, a
// signal, the next second of the clock, and while flashing cells are on the screen their
// next phase. Before it sleeps, the program's idle work has had a whole round to see the
// last change (the clock its new second), and only then is the terminal brought up to
// date. Idle work that reads the BIOS tick count draws at a new tick only: at each key the
// count steps on a tick, so that the page the key brought is shown at once with its clock,
// however fast keys come; a wake for the clock's new second comes at a new tick too.
#ifndef PC_HOST_KEY_WAIT_H
#define PC_HOST_KEY_WAIT_H

#include <stdint.h>

// Flashing cells show for a quarter of a second and hide for one, in step with the clock's
// seconds (a VGA: 16 frames on, 16 off).
constexpr int64_t HOST_FLASH_PHASE_MS = 250;

enum class HostWakeReason { clock_second, flash_phase, tick };
struct HostWake {
    int64_t at_us;   // machine time
    HostWakeReason reason;
};
// When time alone next changes the screen, for a machine whose clock says time_of_day
// (seconds) at now_us: just past the clock's next second, or past the next flash phase.
HostWake host_next_wake(int64_t now_us, double time_of_day, bool flashing);
// Just past the next tick of time, when a reading of the BIOS tick count reports a new count.
HostWake host_next_tick(int64_t now_us, double time_of_day);

struct HostShown {
    bool keys;       // a key is now there for the program
    bool flashing;   // flashing cells are on the screen
};
enum class HostSleepEnd { time, keys, terminal, signal, machine };

// What the wait needs of the host around it.
struct HostWaitPorts {
    // Brings the terminal up to date with the screen, reading what it has sent.
    HostShown (*show)();
    // Sleeps until machine time at_us at the latest. keys: the terminal sent keys, now
    // there for the program; terminal: it sent something for the host alone (a resize);
    // machine: the machine has something to do (vpc_next_work_us), or a far end is ready.
    HostSleepEnd (*sleep_until)(int64_t at_us);
};

// A keyboard check found a key: the program takes it and goes on.
void host_wait_key_found();
// A keyboard check found nothing: returns at once while the program's idle work has not
// had its round since the last change, else once the sleep is over.
void host_wait_no_key(const HostWaitPorts &ports);

#endif
