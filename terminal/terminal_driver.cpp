#include "terminal/terminal_driver.h"

#include <stdio.h>
#include <string.h>

#include "common/shown_text.h"
#include "common/timer.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "display/frame.h"
#include "display/renderer.h"
#include "terminal/modem_line.h"
#include "terminal/session_log.h"
#include "videotex/decoder.h"
#include "videotex/page_store.h"

namespace {

const int BELL = 7;
const int32_t DEFAULT_SPEED = 1200;
const int32_t SPEEDS[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
const int16_t SPEED_COUNT = (int16_t)(sizeof SPEEDS / sizeof SPEEDS[0]);
// The modem's own dial limit is 60 s; its answer to that still has to come over the line.
const double DIAL_LIMIT_SECONDS = 61.0;
const double ABANDON_SECONDS = 0.5;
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
const char STATUS_CONNECTED[] = TR_MARK(" F3=Ophangen  #=Zenden  Verbonden ");
const char STATUS_LOST[] = TR_MARK(" F3=Einde  Verbinding verbroken");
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
    char status[48];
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

void set_status(const char *text, const char *tail)
{
    size_t n = 0;
    for (const char *p = TR(text); *p != '\0' && n + 1 < sizeof terminal.status; ++p) terminal.status[n++] = *p;
    for (const char *p = tail; *p != '\0' && n + 1 < sizeof terminal.status; ++p) terminal.status[n++] = *p;
    terminal.status[n] = '\0';
}

// The status line anew, and the cursor back where the page has it.
void show_status()
{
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
    timer_wait(ABANDON_SECONDS);
    (void)modem_line_send_text("\r");
}

DialResult dial()
{
    modem_line_discard();
    (void)modem_line_send_text("ATDT");
    (void)modem_line_send_text(terminal.number);
    (void)modem_line_send_text("\r");
    timer_start(DIAL_LIMIT_SECONDS);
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
        const uint16_t key = poll_key();
        if (key == KEY_F3) {
            abandon_dial();
            return DIAL_ABANDONED;
        }
        if (key != 0) bell();
        if (timer_expired() != 0) {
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

void run_session()
{
    char speed_text[12];
    snprintf(speed_text, sizeof speed_text, "%ld", (long)terminal.speed);
    set_status(STATUS_CONNECTED, speed_text);
    show_status();
    terminal.connected = true;
    terminal.closing = false;
    for (;;) {
        if (terminal.connected) receive_bytes();
        const uint16_t key = poll_key();
        if (key != 0 && !act_on_key(key)) break;
        session_log_tick();
    }
    session_log_close();
    if (terminal.connected) modem_line_hang_up();
}

// Between the tries of the modem search: the clock goes on, and a key typed meanwhile waits
// for the dialling.
void while_seeking() { (void)key_ready(); }

}  // namespace

void verbindo_flush_log() { session_log_flush(); }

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
            printf(TR("Het logbestand %s bestaat al\n"), terminal.log_name);
            return 1;
        }
        if (made != 0) {
            printf(TR("Het logbestand %s kan niet worden aangemaakt\n"), terminal.log_name);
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

    const DialResult result = dial();
    if (result == DIAL_CONNECT) {
        run_session();
    } else {
        session_log_discard();
    }
    modem_line_close();
    display_shutdown();
    screen_close();
    if (result == DIAL_CONNECT) return 0;
    print_dial_result(result);
    return result == DIAL_ABANDONED ? 0 : 2;
}
