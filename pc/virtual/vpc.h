// The virtual PC's own interface, for the tests and for pc/host: build a machine from a
// description, script the keyboard, read the screen and devices, run a program's main.
// The programs themselves never include this: they see the PC through pc/pc.h only.
#ifndef PC_VIRTUAL_VPC_H
#define PC_VIRTUAL_VPC_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"

enum class VpcUartKind { none, u8250, u16450, u16550, u16550a };

// What sits on a UART's serial line.
enum class VpcLineDevice { nothing, hayes_modem, serial_mouse };

struct VpcSerialPort {
    VpcUartKind kind = VpcUartKind::none;
    int irq = -1;                 // IRQ line the UART's interrupt output is wired to; -1: none
    VpcLineDevice line = VpcLineDevice::nothing;
    // Fault injection.
    bool transmitter_stuck = false;   // THR/TSR never report empty
    bool modem_floods = false;        // the modem sends bytes without end
    bool spurious_irq = false;        // raises its IRQ with nothing to read
    // Type detection: a UART whose second loopback test does not loop its outputs back
    // (MSR then shows the line's own status); the others work.
    bool fails_second_presence_test = false;
    // The Hayes modem's side of the dialogue.
    bool modem_echo = true;           // false: the modem never echoes, whatever E commands say
    std::string modem_reply;          // non-empty: answer every command with exactly these bytes
    bool modem_silent = false;        // answers no command at all
    bool modem_ignores_dtr = false;   // &D0 at power-on: DTR off does not hang up
    bool modem_ignores_rts = false;   // &K0 at power-on: no flow control, RTS off holds nothing
    bool modem_dcd_always_on = false; // &C0 at power-on: DCD on whether a call is up or not
    // DCD goes the moment the far end closes, before the modem has handed over the far end's
    // last bytes (as DOSBox's modem does); false: once they are out.
    bool modem_dcd_drops_at_close = false;
    int modem_dial_seconds = 60;      // S7 at power-on: how long a dial waits for an answer
    // A 16550 (not A) with its FIFO enabled reads IIR bits 7-6 as 10; true: as 01.
    bool fifo_bits_01 = false;
    // An 8250 has no scratch register; what its floating data bus reads there instead
    // (high on most boards, low on some).
    uint8_t scratch_8250 = 0xFF;
    // What the registers hold at power-on (the chips do not reset the divisor latch).
    uint16_t divisor = 12;            // 9600 bit/s
    uint8_t lcr = 0x03;               // 8 data bits, no parity, 1 stop bit
};

enum class VpcMouseVariant { full, no_function_21h, no_function_24h, answers_nothing };

struct VpcMouseDriver {
    bool resident = false;        // false: the INT 33h vector is 0000:0000
    VpcMouseVariant variant = VpcMouseVariant::full;
    int irq = 3;                  // what function 24h reports in CL
    // Where its entry point lies: what the INT 33h vector holds. Either half may be 0.
    uint16_t segment = 0xC800, offset = 0x0010;
    uint16_t software_reset_answer = 0xFFFF;   // AX after function 21h, when it has one
};

struct VpcMachine {
    // Video adapter.
    uint8_t start_video_mode = 3;     // 1, 3 or 7
    int text_rows = 25;               // rows the font service reports (25 or 50 ...)
    bool font_service = true;         // INT 10h 11h/30h present
    uint8_t cursor_start_line = 6;    // the user's cursor shape at start
    uint8_t cursor_end_line = 7;
    int cursor_row = 0, cursor_col = 0;
    // The user's screen before the program starts, one string per row (code page 437 bytes),
    // in attribute 0x07.
    std::vector<std::string> screen_text;
    // BIOS.
    uint16_t equipment_word = 0x4463;  // 0x023D is the small-screen machine
    bool enhanced_keyboard = true;     // bit 4 of 0040:0096
    // Time of day at boot, seconds since midnight (may be fractional).
    double start_time_of_day = 12 * 3600 + 34 * 60 + 56;
    bool real_time = false;            // false: virtual time, a fixed step per machine call
    int64_t virtual_step_us = 50;      // that step, above 0 (VPC_VIRTUAL_STEP_US); less: a faster PC
    // Devices.
    VpcSerialPort com[4];              // at 0x3F8, 0x2F8, 0x3E8, 0x2E8
    VpcMouseDriver mouse;
    // IRQ lines (2..7) that some other card pulses now and then, whoever listens.
    std::vector<int> pulsed_irqs;
};

// An IRQ pulse from another card, or from a UART with spurious_irq: the line goes high
// once a period, for a short time.
constexpr int64_t VPC_IRQ_PULSE_PERIOD_US = 20000;
constexpr int64_t VPC_IRQ_PULSE_US = 200;
// How long the modem's controller takes, after a character has arrived, before its echo
// or its answer starts on the line.
constexpr int64_t VPC_MODEM_TURNAROUND_US = 1000;

// Microseconds of virtual time that each call into the machine costs.
constexpr int64_t VPC_VIRTUAL_STEP_US = 50;

// Reset the whole machine to a description (memory, devices, time, keyboard, counters).
void vpc_boot(const VpcMachine &machine);
const VpcMachine &vpc_machine();

// Time: microseconds since boot on the machine's time source.
int64_t vpc_now_us();
// Sets the time of day (seconds since midnight) from now on; the tick count follows.
void vpc_set_time_of_day(double seconds);
// The time of day the machine's clock services report, in seconds since the midnight of
// the boot day (it runs on past a day).
double vpc_time_of_day();
// The BIOS tick counter (INT 1Ah) runs at 1193180 / 65536 Hz and counts this many ticks
// from one midnight to the next; it is the time of day scaled, cut to a whole tick.
constexpr double VPC_TICKS_PER_DAY = 1573040.0;
// Virtual time: lets this much time pass at once, as a sleep on real time would. Nothing
// on real time, which passes by itself.
void vpc_pass_time(int64_t us);
// The BIOS tick count counted on from the boot day's midnight, so that it never wraps: what
// a reading at that time of day (made next) reports, and what the last reading reported
// (-1: none yet).
int64_t vpc_tick_count_at(double time_of_day);
int64_t vpc_last_tick_count();
// The next reading reports a tick past the last one, also when time has not got there yet,
// however often it is called between readings. A host that has given the program a key
// calls it, so that idle work drawing at each new tick (the clock, which the page the key
// brings has wiped) draws at once instead of up to a tick later, at any rate of keys. The
// count is then ahead of time, still stepping on with each tick of time; a reading that
// comes more than a tick after the one before takes it back towards time (a wait of as
// many ticks as it is ahead brings it back), still a tick past that reading.
void vpc_tick_count_step_on();

// Keyboard. A key word is what the BIOS stores: scan code high, character low; an
// enhanced keyboard's grey keys carry 0xE0 as the low byte.
void vpc_type_key(uint16_t key_word);          // into the BIOS buffer now (type-ahead)
// Keys handed out one at a time, each when the program has waited on an empty buffer
// for VPC_KEY_WAIT_US of virtual time; the screen is captured just before each.
void vpc_script_keys(const std::vector<uint16_t> &key_words);
constexpr int64_t VPC_KEY_WAIT_US = 300000;
bool vpc_keyboard_buffer_empty();
// Empties the BIOS buffer: type-ahead the program has not taken is let go.
void vpc_drop_typed_keys();
// In place of the script, for a program that keeps working between keys: at every key
// check that finds the buffer empty, `chooser` says what to do now: VPC_NO_KEY_YET, a key
// word to hand over (the screen is captured just before), or VPC_STOP_RUN to stop the
// program there as an exhausted script does. Null: the script again.
constexpr uint32_t VPC_NO_KEY_YET = 0x10000u, VPC_STOP_RUN = 0x10001u;
void vpc_choose_keys(uint32_t (*chooser)());

// Key words.
enum : uint16_t {
    VPC_KEY_F3 = 0x3D00, VPC_KEY_F7 = 0x4100, VPC_KEY_F8 = 0x4200,
    VPC_KEY_PGUP = 0x4900, VPC_KEY_PGDN = 0x5100,
    VPC_KEY_GREY_PGUP = 0x49E0, VPC_KEY_GREY_PGDN = 0x51E0,
    VPC_KEY_ENTER = 0x1C0D, VPC_KEY_ESC = 0x011B, VPC_KEY_CTRL_BREAK = 0x0000,
    VPC_KEY_F11 = 0x8500, VPC_KEY_F12 = 0x8600
};

// Screen.
struct VpcCursor {
    int row, col;
    uint8_t start_line, end_line;
    bool visible() const { return (start_line & 0x20) == 0; }
};
uint8_t vpc_video_mode();
int vpc_columns();
int vpc_rows();
uint16_t vpc_cell(int row, int col);      // character low, attribute high
VpcCursor vpc_cursor();
// A readable dump: a header line, a legend of attributes, then per row a line of glyphs
// (UTF-8) and a line of attribute letters; used for golden screens.
std::string vpc_screen_dump();

// Raw memory, for tests that look behind the BIOS.
uint8_t *vpc_memory();   // 1 MiB

// Counters for invariants checked by tests and the fuzzer.
struct VpcStats {
    uint64_t machine_calls;
    uint64_t video_writes_outside;   // pokes into B000/B800 beyond the current mode's page
    uint64_t key_checks;             // INT 16h 01h/11h calls
    uint64_t tick_reads;             // INT 1Ah 00h calls
    // Calls by which the program changed the machine: memory and port writes, the video
    // services that set something, interrupts its handlers served.
    uint64_t program_work;
};
VpcStats vpc_stats();

// Running a program's main inside the machine.
struct VpcRunResult {
    int exit_code = -1;
    bool finished = false;            // false: the key script ran out while the program waited
    std::string out;                  // standard output, byte for byte
    std::string err;                  // standard error, byte for byte
    std::vector<std::string> screens; // vpc_screen_dump() at every wait for a scripted key
    int setup_error = 0;              // errno when the run's output could not be captured:
                                      // the program was not started
};
typedef int (*VpcProgramMain)(int argc, char **argv);
// argv[0] is supplied; args are the command line arguments after it. When the key script
// runs out the program is stopped at its next wait (finished = false).
VpcRunResult vpc_run_main(VpcProgramMain program, const char *program_name,
                          const std::vector<std::string> &args);
// The bells (BEL bytes) the running program has written to standard error so far.
size_t vpc_run_bells();

// The first failed read of a file that the program asked feof() about (it was no end but an
// error), since the program was started (by vpc_run_main or not): error 0 when none was.
struct VpcReadError {
    int error;      // errno
    long offset;    // where in the file
};
VpcReadError vpc_read_error();
// The errno of the first failed write (fputc, fflush, fclose) into a file the program opened
// for writing (a full disk, an I/O error); 0 when none failed. A run started by vpc_run_main
// counts from its start.
int vpc_write_error();

// A file the host has opened for the program (fd, open for reading): the program's fopen of
// exactly `name` for reading opens it from its start, whatever a file of that name would be.
// vpc_provided_file gives its descriptor back for the name, -1 for any other.
void vpc_provide_file(const std::string &name, int fd);
int vpc_provided_file(const std::string &name);

// Following a program's reads of one file, as it reads it: byte() for each byte its fgetc
// gets, with the byte's offset, and moved() when it seeks there (fseek, rewind). The file is
// the one it opens for reading by exactly `name`; an empty name follows nothing. The
// program's reads are not changed by it.
struct VpcReadTap {
    void (*byte)(long offset, uint8_t value);
    void (*moved)(long offset);
};
void vpc_tap_reads(const std::string &name, const VpcReadTap &tap);
// Following what a program receives on a serial port (1..4): taken() for each character it
// takes from the UART's receive buffer register, as it takes it, and whether the line's
// carrier (DCD) was up then. Null: nothing followed.
void vpc_tap_received(int port, void (*taken)(uint8_t byte, bool carrier));

// Hooks for pc/host: called at every INT 16h key check, and at every call into the
// machine (keep it cheap). Either may be null.
struct VpcHostHooks {
    void (*key_check)();
    void (*machine_call)();
};
void vpc_set_host_hooks(const VpcHostHooks &hooks);

// Serial ports, interrupt controller, vectors and mouse driver, as tests look at them.
struct VpcUartState {
    uint8_t ier, iir, lcr, mcr, lsr, msr, scr, dll, dlm;
    bool fifo_enabled;
};
VpcUartState vpc_uart_state(int port);        // port 1..4; read without side effects
uint8_t vpc_pic_mask();
uint8_t vpc_pic_in_service();
PcFarPtr vpc_vector(uint8_t number);
bool vpc_interrupts_enabled();
std::string vpc_line_heard(int port);         // bytes the device on the line received
int vpc_mouse_calls(uint16_t function);       // INT 33h calls of one function so far
int vpc_null_vector_calls();                  // INT 33h calls made while its vector was 0000:0000
uint8_t vpc_pic_request();                    // the 8259's IRR

// What ATDT reaches. The modem model calls it only at machine calls; no call blocks.
class VpcRemote {
public:
    enum class State { dialling, connected, busy, no_answer, no_carrier, no_dialtone, error };
    virtual ~VpcRemote() = default;
    virtual void dial(const std::string &number) = 0;   // ATDT's number as typed
    virtual State state() = 0;   // polled; connected, then no_carrier when the far end closes
    virtual size_t receive(uint8_t *buf, size_t max) = 0;  // far-end bytes available now; the modem paces them onto the UART at the line's speed
    virtual void send(const uint8_t *buf, size_t n) = 0;  // data-mode bytes toward the far end
    virtual void hangup() = 0;   // once, whenever the modem leaves a call, whoever ended it
    // Far-end bytes (or the end of the call behind them) are there that the modem has not
    // yet taken: the machine has them to take within a moment.
    virtual bool holds_bytes() const { return false; }
};
// Port 1..4, before or after boot; it stays across vpc_boot. Null: nothing on the telephone
// line (ATD answers NO CARRIER).
void vpc_set_remote(int port, std::shared_ptr<VpcRemote> remote);
// The earliest machine time (vpc_now_us) at which a device on a serial line next acts by
// itself: a byte finishing toward its UART, a modem's result code, guard time or dial
// time-out. -1 when nothing is due. Far-end bytes a VpcRemote has not yet handed over do
// not count: a host that sleeps wakes for those itself.
int64_t vpc_next_line_event_us();
// Whether a UART holds a received character the program has not read: a host about to
// sleep inside a call must not, since the UART's interrupt is delivered only once that
// call returns.
bool vpc_received_unread();

// The machine's answer to a host about to sleep inside a call: the machine time at which it
// next has something to do by itself (at or before vpc_now_us(): now), or -1 when only an
// outside event (a key, a far end's descriptor) can bring anything. Now while a UART holds a
// character the program has not read, or while the program has worked since its previous
// key check (what it took in may still be on its way to the screen); else the next time a
// UART's character is out on its line, a device on a serial line acts, a far end's held
// bytes are to be taken, or a serial line outside the machine has its status lines looked at.
int64_t vpc_next_work_us();
// How soon the modem takes far-end bytes it has not yet taken, and how often the status
// lines of a serial line outside the machine (which gives no notice of them) are looked at.
constexpr int64_t VPC_HELD_BYTES_LOOK_US = 1000;
constexpr int64_t VPC_OUTSIDE_STATUS_LOOK_US = 1000000;

// A serial line outside the machine in place of the device the description puts on a
// UART's line: on Linux a real serial port, with a real modem behind it. The UART tells it
// its speed, format and outputs; its bytes and status lines come back into the UART.
class VpcSerialLine {
public:
    virtual ~VpcSerialLine() = default;
    // The UART's speed (bit/s) and line control register bits 0-5, each time either changes.
    virtual void format(int32_t bit_rate, uint8_t lcr) = 0;
    virtual void outputs(bool dtr, bool rts) = 0;       // held off in loopback
    virtual void transmit(uint8_t byte) = 0;            // a character the UART has sent
    virtual bool receive(uint8_t &byte) = 0;            // a character that has come, if any
    virtual uint8_t status_lines() = 0;                 // CTS, DSR, RI and DCD in MSR bits 4-7
    // Characters the device itself lost so far (its receiver or buffer overran): the UART
    // then reports an overrun, as it would have.
    virtual uint32_t bytes_lost() { return 0; }
};
// Port 1..4, before vpc_boot (it stays across boots); null: the description's device again.
void vpc_set_serial_line(int port, std::shared_ptr<VpcSerialLine> line);

// The words of a description's faults in the user's language: the host hands its lookup
// (without one they are as written, in Dutch).
void vpc_use_text_lookup(const char *(*lookup)(const char *));

// A machine description as text (the host build's setting); false with a message when
// the text does not parse.
// Items are separated by blanks (line ends too), a "#" outside double quotes begins a
// comment to the end of its line, case does not matter, and only the items named change
// `machine` (nothing changes when the text does not parse); a COMn item describes the
// whole slot, the options not given taking their defaults:
//   COMn=NONE
//   COMn=8250|16450|16550|16550A[,IRQk|NOIRQ][,MODEM|MOUSE|NOTHING][,option...]
//     options: STUCK, FLOODS, SPURIOUS, FAILSECOND, NOECHO, FIFO01, DIV=d, LCR=hh,
//              SCR=hh (an 8250's scratch read-back), REPLY="bytes" (escapes \r \n \\ \" \xHH)
//     the IRQ defaults to 4 for COM1 and COM3, 3 for COM2 and COM4
//   MOUSE=NONE | MOUSE=IRQk[,NO21|NO24|SILENT]
//     function 24h reports a serial mouse on IRQk when a UART's line has one, otherwise
//     a PS/2 mouse (IRQ given as 0) for IRQ12 and a bus mouse on IRQk for any other
//   PULSE=IRQk[,IRQk...] | PULSE=NONE     lines another card pulses
//   TIME=VIRTUAL|REAL
bool vpc_parse_machine(const std::string &text, VpcMachine &machine, std::string &error);
// The devices of the machine the host build describes when no setting is given.
constexpr const char VPC_DEFAULT_DEVICES[] =
    "COM1=16550A,IRQ4,MODEM COM2=16450,IRQ3,MOUSE COM3=NONE COM4=NONE MOUSE=IRQ3";

#endif
