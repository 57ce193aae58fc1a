#include "terminal/terminal_driver.h"

#include <stdio.h>
#include <string.h>

#include "common/shown_text.h"
#include "common/timer.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "pc/pc.h"
#include "display/frame.h"
#include "display/renderer.h"
#include "terminal/modem_line.h"
#include "terminal/session_log.h"
#include "videotex/decoder.h"
#include "videotex/page_store.h"

// The refusals of a log, named as given. Literals, as the DOS program has always had them
// among its merged strings.
#define LOG_EXISTS TR_MARK("Het logbestand %s bestaat al\n")
#define LOG_NOT_MADE TR_MARK("Het logbestand %s kan niet worden aangemaakt\n")

namespace {

const int BELL = 7;
const int32_t DEFAULT_SPEED = 1200;
const int32_t SPEEDS[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
const int16_t SPEED_COUNT = (int16_t)(sizeof SPEEDS / sizeof SPEEDS[0]);
// The modem's own dial limit is 60 s; its answer to that still has to come over the line.
// Counted on DOS's time of day: keys typed meanwhile do not hurry it.
const int32_t DIAL_LIMIT_CENTISECONDS = 6100;
const int32_t CENTISECONDS_PER_DAY = 8640000;
const double ABANDON_SECONDS = 0.5;
// After the log-off keys, how long the service may answer before the call is hung up.
const double LOG_OFF_SECONDS = 1.0;
const int16_t RESULT_LINE_SIZE = 80;
// Bytes drawn before the keyboard is looked at again.
const int16_t BURST = 32;

const uint8_t SEND_KEY = 0x5F;
const uint16_t KEY_UP = 0x4800;
const uint16_t KEY_LEFT = 0x4B00;
const uint16_t KEY_RIGHT = 0x4D00;
const uint16_t KEY_DOWN = 0x5000;

const char NOTICE_SHORT[] = TR_MARK("  Op lijn");
const char NOTICE_LONG[] = TR_MARK("  Op de lijn");
const char NOTICE_LOST[] = TR_MARK("  Offline");
const char SEEK_SHORT[] = TR_MARK("  Zoeken");
const char SEEK_LONG[] = TR_MARK("  Modem zoeken");
const char STATUS_SEEKING[] = TR_MARK(" Modem zoeken op COM");
const char STATUS_DIALLING[] = TR_MARK(" F3=Ophangen  Kiezen: ");
const char STATUS_HANG_UP[] = TR_MARK(" F3=Ophangen");
const char STATUS_SEND[] = TR_MARK("  #=Zenden");
const char STATUS_CONNECTED[] = TR_MARK("  Verbonden ");
const char STATUS_LOST[] = TR_MARK(" F3=Einde  Verbinding verbroken");
const char STATUS_LOG_FAILED[] = TR_MARK("  Log: fout");
const char STATUS_LOST_BYTES[] = TR_MARK("  Verloren: ");
// The same beside the page, for a window of 24 rows, which has no status line.
const char ASIDE_SEEKING[] = TR_MARK("Modem zoeken");
const char ASIDE_DIALLING[] = TR_MARK("Kiezen");
const char ASIDE_CONNECTED[] = TR_MARK("Verbonden ");
const char ASIDE_LOST[] = TR_MARK("Verbroken");
const char ASIDE_HANG_UP[] = TR_MARK("F3=Ophangen");
const char ASIDE_END[] = TR_MARK("F3=Einde");
const char ASIDE_LOG_FAILED[] = TR_MARK("Log: fout");
// The modem's word answer when the call has ended, as it comes over the line.
const char NO_CARRIER_WORDS[] = "\r\nNO CARRIER\r";
const char NO_CARRIER_ANSWER[] = "\r\nNO CARRIER\r\n";
const int16_t NO_CARRIER_ANSWER_LENGTH = (int16_t)(sizeof NO_CARRIER_ANSWER - 1);
// After DCD has gone, how long the line must be quiet before the call counts as ended.
const double LAST_BYTES_SECONDS = 1.0;

enum DialResult {
    DIAL_CONNECT,
    DIAL_NO_CARRIER,
    DIAL_BUSY,
    DIAL_NO_DIALTONE,
    DIAL_NO_ANSWER,
    DIAL_ERROR,
    DIAL_TIMED_OUT,
    DIAL_ABANDONED
};

struct TerminalState {
    const char *number;
    const char *log_name;
    int16_t port;             // 0: the first that answers
    int32_t speed;
    int16_t display_mode;
    char status[80];
    char speed_text[12];
    const char *aside[ASIDE_LINES];
    char aside_marks[ASIDE_WIDTH + 1];
    char aside_state[ASIDE_WIDTH + 1];
    uint32_t lost_shown;      // the lost bytes the status line counts
    const char *log_off;      // keys sent before hanging up on F3 ("#" the send key)
    bool log_failure_shown;
    PageUpdate update;
    bool skip_line_feed;      // the LF that ends the modem's CONNECT line
    bool carrier_seen;        // DCD came on after CONNECT, so its going means the call ended
    bool connected;           // false once the carrier is lost
    int16_t words_matched;    // how much of NO CARRIER the latest bytes spell
    // DCD has gone, but a modem may still be handing over the far end's last bytes, then
    // its NO CARRIER; the bytes that may be the start of that answer are held back.
    bool closing;
    int16_t held;
};

TerminalState terminal;

void print_usage()
{
    printf("VERBINDO : VideoTex terminal\n");
    printf("==========\n\n");
    printf(TR("     Aanroep: VERBINDO nummer [logbestand] {opties}\n"));
    printf("\n");
    printf(TR("     Bijv.  : VERBINDO 0201234567 KZ.LOG\n"));
    printf(TR("              VERBINDO 127.0.0.1:5000 SESSIE.LOG /B9600\n"));
    printf("\n");
    printf(TR("     opties : /C1../C4    modem op COM1-COM4 (anders het eerste dat antwoordt)\n"));
    printf(TR("              /Bsnelheid  1200 (standaard), 2400, 4800, 9600, 19200, 38400,\n"));
    printf(TR("                          57600 of 115200 bit/s\n"));
    printf(TR("              /S0  scherm met 80 pos., waarvan 40 in gebruik\n"));
    printf(TR("              /S1  scherm met 40 pos., met brede letters en figuren\n"));
    printf(TR("              /S2  scherm met 80 pos., met alleen brede figuren\n"));
}

void bell() { fputc(BELL, stderr); }

bool is_speed(int32_t speed)
{
    for (int16_t i = 0; i < SPEED_COUNT; ++i) {
        if (SPEEDS[i] == speed) return true;
    }
    return false;
}

// The digits after the option letter as a number; -1 when there are none or anything else.
int32_t option_number(const char *digits)
{
    if (*digits == '\0') return -1;
    int32_t n = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || n > 1000000) return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

// The argument is known to begin with "/"; false for an unrecognised option.
bool take_option(const char *argument)
{
    const char letter = argument[1];
    if (letter == 'S' || letter == 's') {
        const char digit = argument[2];
        terminal.display_mode = digit == '1' ? 1 : digit == '2' ? 2 : 0;
        return true;
    }
    if (letter == 'C' || letter == 'c') {
        if (argument[2] < '1' || argument[2] > '4' || argument[3] != '\0') return false;
        terminal.port = (int16_t)(argument[2] - '0');
        return true;
    }
    if (letter == 'B' || letter == 'b') {
        const int32_t speed = option_number(argument + 2);
        if (!is_speed(speed)) return false;
        terminal.speed = speed;
        return true;
    }
    return false;
}

// `text` after the first `n` characters of a buffer of `size`; the new length.
size_t append(char *buffer, size_t size, size_t n, const char *text)
{
    for (const char *p = text; *p != '\0' && n + 1 < size; ++p) buffer[n++] = *p;
    buffer[n] = '\0';
    return n;
}

void set_status(const char *text, const char *tail)
{
    append(terminal.status, sizeof terminal.status, append(terminal.status, sizeof terminal.status, 0, TR(text)), tail);
}

void set_aside(const char *state, const char *tail, const char *key)
{
    append(terminal.aside_state, sizeof terminal.aside_state,
           append(terminal.aside_state, sizeof terminal.aside_state, 0, state), tail);
    terminal.aside[0] = nullptr;
    terminal.aside[1] = terminal.aside_state;
    terminal.aside[2] = key;
}

// The status line while connected, with what went wrong meanwhile: the log could not be
// written, or bytes were lost on the way (a line faster than the program, without flow
// control).
void set_connected_status()
{
    const uint32_t lost = modem_line_lost();
    const bool log_failed = session_log_failed() != 0;
    terminal.lost_shown = lost;
    terminal.log_failure_shown = log_failed;
    char count[12];
    snprintf(count, sizeof count, "%lu", (unsigned long)lost);
    size_t n = append(terminal.status, sizeof terminal.status, 0, TR(STATUS_HANG_UP));
    if (log_failed) n = append(terminal.status, sizeof terminal.status, n, TR(STATUS_LOG_FAILED));
    if (lost > 0) n = append(terminal.status, sizeof terminal.status, append(terminal.status, sizeof terminal.status, n, TR(STATUS_LOST_BYTES)), count);
    if (!log_failed && lost == 0) n = append(terminal.status, sizeof terminal.status, n, TR(STATUS_SEND));
    append(terminal.status, sizeof terminal.status, append(terminal.status, sizeof terminal.status, n, TR(STATUS_CONNECTED)), terminal.speed_text);
    set_aside(TR(ASIDE_CONNECTED), terminal.speed_text, TR(ASIDE_HANG_UP));
    size_t m = 0;
    if (log_failed) m = append(terminal.aside_marks, sizeof terminal.aside_marks, m, TR(ASIDE_LOG_FAILED));
    if (lost > 0) {
        if (m > 0) m = append(terminal.aside_marks, sizeof terminal.aside_marks, m, " ");
        append(terminal.aside_marks, sizeof terminal.aside_marks, append(terminal.aside_marks, sizeof terminal.aside_marks, m, TR("Weg: ")), count);
    } else if (m == 0) {
        terminal.aside_marks[0] = '\0';
    }
    terminal.aside[0] = terminal.aside_marks;
}

// The status line anew, and the cursor back where the page has it.
void show_status()
{
    frame_show_aside(terminal.aside);
    draw_status_line();
    PageUpdate cursor_only = terminal.update;
    cursor_only.count = 0;
    render_update(cursor_only);
}

bool starts_with(const char *text, const char *start) { return strncmp(text, start, strlen(start)) == 0; }

// One line the modem sent while dialling; false while it is no result.
bool classify(const char *text, DialResult &result)
{
    if (starts_with(text, "CONNECT")) result = DIAL_CONNECT;
    else if (starts_with(text, "NO CARRIER")) result = DIAL_NO_CARRIER;
    else if (starts_with(text, "BUSY")) result = DIAL_BUSY;
    else if (starts_with(text, "NO DIALTONE") || starts_with(text, "NO DIAL TONE")) result = DIAL_NO_DIALTONE;
    else if (starts_with(text, "NO ANSWER")) result = DIAL_NO_ANSWER;
    else if (starts_with(text, "ERROR")) result = DIAL_ERROR;
    else return false;
    return true;
}

// DTR off hangs up most modems; a character ends the dial of the others.
void abandon_dial()
{
    modem_line_dtr(0);
    modem_line_wait(ABANDON_SECONDS);
    (void)modem_line_send_text("\r");
}

// DOS's time of day in hundredths of a second since midnight.
int32_t centiseconds_of_day()
{
    PcRegs r = {};
    r.set_ah(0x2C);
    pc_int(0x21, r);
    return ((int32_t)(r.ch() * 60 + r.cl()) * 60 + r.dh()) * 100 + r.dl();
}

int32_t centiseconds_since(int32_t start)
{
    int32_t gone = centiseconds_of_day() - start;
    return gone < 0 ? gone + CENTISECONDS_PER_DAY : gone;
}

// Every key typed so far is taken: true at F3, a bell for each other key before it.
bool f3_typed()
{
    for (uint16_t key = poll_key(); key != 0; key = poll_key()) {
        if (key == KEY_F3) return true;
        bell();
    }
    return false;
}

// A character at a time, so that F3 stops a long command at once; false then.
bool send_dial_text(const char *text)
{
    for (const char *p = text; *p != '\0'; ++p) {
        if (f3_typed()) return false;
        (void)modem_line_send((uint8_t)*p);
    }
    return true;
}

DialResult dial()
{
    modem_line_discard();
    // Stopped before its carriage return, the command is never carried out: DTR off is all
    // it takes.
    if (!send_dial_text("ATDT") || !send_dial_text(terminal.number) || !send_dial_text("\r")) {
        modem_line_dtr(0);
        return DIAL_ABANDONED;
    }
    const int32_t started = centiseconds_of_day();
    char text[RESULT_LINE_SIZE];
    int16_t length = 0;
    for (;;) {
        uint8_t byte;
        while (modem_line_receive(&byte) == 0) {
            byte = (uint8_t)(byte & 0x7F);
            if (byte != '\r' && byte != '\n') {
                if (length < RESULT_LINE_SIZE - 1) text[length++] = (char)byte;
                continue;
            }
            text[length] = '\0';
            length = 0;
            DialResult result;
            if (classify(text, result)) {
                terminal.skip_line_feed = byte == '\r';
                return result;
            }
        }
        if (f3_typed()) {
            abandon_dial();
            return DIAL_ABANDONED;
        }
        if (centiseconds_since(started) >= DIAL_LIMIT_CENTISECONDS) {
            abandon_dial();
            return DIAL_TIMED_OUT;
        }
    }
}

void print_dial_result(DialResult result)
{
    switch (result) {
    case DIAL_NO_CARRIER: printf(TR("Geen verbinding met %s\n"), terminal.number); break;
    case DIAL_BUSY: printf(TR("In gesprek: %s\n"), terminal.number); break;
    case DIAL_NO_DIALTONE: printf(TR("Geen kiestoon: controleer de telefoonlijn\n")); break;
    case DIAL_NO_ANSWER: printf(TR("Geen antwoord van %s\n"), terminal.number); break;
    case DIAL_ERROR: printf(TR("Het modem weigert het nummer %s\n"), terminal.number); break;
    case DIAL_TIMED_OUT: printf(TR("Het modem gaf binnen 60 seconden geen antwoord\n")); break;
    case DIAL_ABANDONED: printf(TR("Kiezen afgebroken\n")); break;
    default: break;
    }
}

void carrier_lost()
{
    terminal.connected = false;
    session_log_flush();
    set_status(STATUS_LOST, "");
    set_aside(TR(ASIDE_LOST), "", TR(ASIDE_END));
    // Also where the status line is out of sight (a window of 24 rows).
    frame_show_notice(NOTICE_LOST);
    show_status();
}

// Whether the latest bytes spell the modem's NO CARRIER: a modem that does not drive DCD
// says so only in words.
void watch_words(uint8_t byte)
{
    if (byte == (uint8_t)NO_CARRIER_WORDS[terminal.words_matched]) {
        ++terminal.words_matched;
    } else {
        terminal.words_matched = byte == (uint8_t)NO_CARRIER_WORDS[0] ? 1 : 0;
    }
}

void show_byte(uint8_t byte)
{
    if (terminal.skip_line_feed) {
        terminal.skip_line_feed = false;
        if ((byte & 0x7F) == '\n') return;
    }
    // Videotex is a 7-bit code; some services send parity in bit 7.
    byte = (uint8_t)(byte & 0x7F);
    session_log_put(byte);
    decode_byte(byte, terminal.update);
    render_update(terminal.update);
    // A cleared page brings back the blank frame, status line and all, as it was drawn.
    if (terminal.update.count < 0) show_status();
    watch_words(byte);
    if (terminal.words_matched == (int16_t)(sizeof NO_CARRIER_WORDS - 1)) carrier_lost();
}

// The bytes held back were the far end's after all.
void show_held()
{
    const int16_t held = terminal.held;
    terminal.held = 0;
    for (int16_t i = 0; i < held && terminal.connected; ++i) show_byte((uint8_t)NO_CARRIER_ANSWER[i]);
}

// A byte after DCD went: the far end's, or part of the modem's answer, which is not shown.
void closing_byte(uint8_t byte)
{
    const char c = (char)(byte & 0x7F);
    if (c == NO_CARRIER_ANSWER[terminal.held]) {
        if (++terminal.held == NO_CARRIER_ANSWER_LENGTH) {
            terminal.held = 0;
            carrier_lost();
        }
        return;
    }
    show_held();
    if (c == NO_CARRIER_ANSWER[0]) {
        terminal.held = 1;
    } else if (terminal.connected) {
        show_byte(byte);
    }
}

void receive_bytes()
{
    if (!terminal.closing) {
        if (modem_line_carrier() != 0) {
            terminal.carrier_seen = true;
        } else if (terminal.carrier_seen) {
            terminal.closing = true;
            terminal.held = 0;
            timer_start(LAST_BYTES_SECONDS);
        }
    }
    uint8_t byte;
    for (int16_t n = 0; n < BURST && terminal.connected && modem_line_receive(&byte) == 0; ++n) {
        if (terminal.closing) {
            closing_byte(byte);
            timer_start(LAST_BYTES_SECONDS);
        } else {
            show_byte(byte);
        }
    }
    if (terminal.closing && terminal.connected && timer_expired() != 0) {
        show_held();
        if (terminal.connected) carrier_lost();
    }
}

// False once the key ends the session.
bool act_on_key(uint16_t key)
{
    if (key == KEY_F3) return false;
    if (!terminal.connected) {
        bell();
        return true;
    }
    int16_t send = -1;
    switch (key) {
    case '#':
    case '\r': send = SEND_KEY; break;
    case 0x08: send = 0x08; break;
    case KEY_LEFT: send = 0x08; break;
    case KEY_RIGHT: send = 0x09; break;
    case KEY_DOWN: send = 0x0A; break;
    case KEY_UP: send = 0x0B; break;
    default:
        if (key >= 0x20 && key < 0x7F) send = (int16_t)key;
        break;
    }
    if (send < 0) {
        bell();
    } else {
        (void)modem_line_send((uint8_t)send);
    }
    return true;
}

// A lost byte or a failed write is shown as soon as it is known.
void show_troubles()
{
    if (!terminal.connected) return;
    if (modem_line_lost() == terminal.lost_shown && (session_log_failed() != 0) == terminal.log_failure_shown) return;
    set_connected_status();
    show_status();
}

// The service's log-off keys, before the call is hung up; what it answers meanwhile is
// shown and kept as any page.
void log_off()
{
    if (terminal.log_off == nullptr || terminal.log_off[0] == '\0') return;
    for (const char *p = terminal.log_off; *p != '\0' && terminal.connected; ++p) {
        (void)modem_line_send(*p == '#' ? SEND_KEY : (uint8_t)*p);
        receive_bytes();
    }
    timer_start(LOG_OFF_SECONDS);
    while (terminal.connected && timer_expired() == 0) {
        receive_bytes();
        (void)key_ready();
    }
}

void run_session()
{
    snprintf(terminal.speed_text, sizeof terminal.speed_text, "%ld", (long)terminal.speed);
    set_connected_status();
    show_status();
    terminal.connected = true;
    terminal.closing = false;
    for (;;) {
        if (terminal.connected) receive_bytes();
        const uint16_t key = poll_key();
        if (key != 0 && !act_on_key(key)) break;
        session_log_tick();
        show_troubles();
    }
    if (terminal.connected) log_off();
    session_log_close();
    if (terminal.connected) modem_line_hang_up();
}

// Between the tries of the modem search: the clock goes on, and a key typed meanwhile waits
// for the dialling.
void while_seeking() { (void)key_ready(); }

}  // namespace

void verbindo_flush_log() { session_log_flush(); }

void verbindo_set_log_off(const char *keys) { terminal.log_off = keys; }

// The fronts that ask these are hosted; on DOS the program alone reads its command line, and
// its own reading stays as it is compiled there.
#if __STDC_HOSTED__
int16_t verbindo_takes_option(const char *argument)
{
    // take_option is the one reading of the options; what it sets is put back.
    const TerminalState kept = terminal;
    const bool taken = argument[0] == '/' && take_option(argument);
    terminal = kept;
    return taken ? 1 : 0;
}

void verbindo_refuse_log(const char *name, int16_t exists) { printf(TR(exists != 0 ? LOG_EXISTS : LOG_NOT_MADE), name); }
#endif

int verbindo_main(int argc, char **argv)
{
    terminal.number = NULL;
    terminal.log_name = NULL;
    terminal.port = 0;
    terminal.speed = DEFAULT_SPEED;
    terminal.display_mode = 0;

    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '/') {
            if (!take_option(argv[i])) {
                printf(TR("Onbekende optie %s\n"), argv[i]);
                return 1;
            }
        } else if (terminal.number == NULL) {
            terminal.number = argv[i];
        } else if (terminal.log_name == NULL) {
            terminal.log_name = argv[i];
        }
    }
    if (terminal.number == NULL) {
        print_usage();
        return 1;
    }
    if (terminal.log_name != NULL) {
        const int16_t made = session_log_create(terminal.log_name);
        if (made == 1) {
            printf(TR(LOG_EXISTS), terminal.log_name);
            return 1;
        }
        if (made != 0) {
            printf(TR(LOG_NOT_MADE), terminal.log_name);
            return 1;
        }
    }

    const char port_digit[2] = {(char)('0' + terminal.port), '\0'};
    set_status(STATUS_SEEKING, terminal.port == 0 ? "1-COM4" : port_digit);
    frame_use_texts(terminal.status, SEEK_SHORT, SEEK_LONG);
    screen_open();
    set_display_mode(terminal.display_mode);
    clear_page();
    const PageUpdate nothing = {0, 0, 0, 0, -1, 0};
    terminal.update = nothing;
    terminal.lost_shown = 0;
    terminal.log_failure_shown = false;
    set_aside(TR(ASIDE_SEEKING), "", nullptr);
    // The status line last, where the frame was drawn up to it.
    if (frame_show_aside(terminal.aside)) draw_status_line();

    int16_t port = 0, irq = 0;
    const int16_t found = modem_line_find(terminal.port, &port, &irq, while_seeking);
    if (found != MODEM_FOUND) {
        session_log_discard();
        display_shutdown();
        screen_close();
        if (found == MODEM_NO_UART) {
            printf(TR("Geen UART op COM%d\n"), terminal.port);
        } else if (terminal.port > 0) {
            printf(TR("Geen modem op COM%d\n"), terminal.port);
        } else {
            printf(TR("Geen modem gevonden op COM1 tot en met COM4\n"));
        }
        return 2;
    }

    modem_line_open(port, irq, terminal.speed);
    set_status(STATUS_DIALLING, terminal.number);
    frame_use_texts(terminal.status, NOTICE_SHORT, NOTICE_LONG);
    renew_frame_texts();
    set_aside(TR(ASIDE_DIALLING), "", TR(ASIDE_HANG_UP));
    show_status();

    const DialResult result = dial();
    if (result == DIAL_CONNECT) {
        run_session();
    } else {
        session_log_discard();
    }
    const uint32_t lost = modem_line_lost();
    modem_line_close();
    display_shutdown();
    screen_close();
    if (result == DIAL_CONNECT) {
        if (lost > 0) printf(TR("Onderweg verloren: %lu bytes (de lijn was sneller dan het programma)\n"), (unsigned long)lost);
        if (session_log_failed() == 0) return 0;
        printf(TR("Het logbestand %s kon niet verder worden geschreven; het houdt alles van ervoor\n"), terminal.log_name);
        return 1;
    }
    print_dial_result(result);
    return result == DIAL_ABANDONED ? 0 : 2;
}
