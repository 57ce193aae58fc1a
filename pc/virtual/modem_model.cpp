// The devices on the serial lines.
#include "pc/virtual/modem_model.h"

#include <stdio.h>

#include "serial/uart_registers.h"

namespace vpcx {

namespace {

constexpr size_t MAX_COMMAND = 40;   // longer command lines are refused with ERROR
// Far-end bytes the modem holds for the UART; the rest wait at the far end.
constexpr size_t DATA_BUFFER = 16;
// How often at most the far end is asked for its state and bytes.
constexpr int64_t POLL_US = 1000;

enum {
    RESULT_NONE = -1,   // a dial under way: the result comes when the far end decides
    RESULT_OK = 0,
    RESULT_CONNECT = 1,
    RESULT_NO_CARRIER = 3,
    RESULT_ERROR = 4,
    RESULT_NO_DIALTONE = 6,
    RESULT_BUSY = 7,
    RESULT_NO_ANSWER = 8
};

const char *result_word(int code)
{
    switch (code) {
    case RESULT_OK: return "OK";
    case RESULT_CONNECT: return "CONNECT";
    case RESULT_NO_CARRIER: return "NO CARRIER";
    case RESULT_NO_DIALTONE: return "NO DIALTONE";
    case RESULT_BUSY: return "BUSY";
    case RESULT_NO_ANSWER: return "NO ANSWER";
    default: return "ERROR";
    }
}

// The numeric form of CONNECT at a speed, as the classic codes have it.
int connect_number(int32_t speed)
{
    switch (speed) {
    case 1200: return 5;
    case 2400: return 10;
    case 4800: return 11;
    case 9600: return 12;
    default: return RESULT_CONNECT;
    }
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

}  // namespace

HayesModem::HayesModem(const VpcSerialPort &port)
    : echo_allowed_(port.modem_echo), silent_(port.modem_silent), fixed_reply_(port.modem_reply),
      floods_(port.modem_floods), ignores_dtr_(port.modem_ignores_dtr), ignores_rts_(port.modem_ignores_rts), dcd_always_on_(port.modem_dcd_always_on),
      dcd_drops_at_close_(port.modem_dcd_drops_at_close),
      dial_seconds_((uint8_t)(port.modem_dial_seconds < 0 ? 0 : port.modem_dial_seconds > 255 ? 255 : port.modem_dial_seconds))
{
    reset_settings();
}

void HayesModem::reset_settings()
{
    echo_ = true;
    quiet_ = false;
    verbose_ = true;
    extended_ = 4;
    dtr_mode_ = ignores_dtr_ ? 0 : 2;
    dcd_mode_ = dcd_always_on_ ? 0 : 1;
    for (uint8_t &r : registers_) r = 0;
    registers_[2] = '+';
    registers_[3] = '\r';
    registers_[4] = '\n';
    registers_[5] = 8;
    registers_[7] = dial_seconds_;
    registers_[12] = 50;   // guard time around +++, in fiftieths of a second
}

void HayesModem::send(const std::string &bytes, int64_t at, int64_t frame_us)
{
    at += VPC_MODEM_TURNAROUND_US;
    for (char c : bytes) {
        int64_t start = at > line_free_ ? at : line_free_;
        line_free_ = start + frame_us;
        out_.push_back(Outgoing{(uint8_t)c, line_free_});
    }
}

void HayesModem::on_byte(uint8_t byte, int64_t at, int64_t frame_us)
{
    if (floods_) return;  // a modem stuck sending hears nothing
    frame_us_ = frame_us;
    switch (mode_) {
    case Mode::online:
        data_byte(byte, at);
        return;
    case Mode::dialling:
        // A character while dialling abandons the call.
        end_call();
        result(RESULT_NO_CARRIER, at, frame_us);
        return;
    default:
        command_byte(byte, at, frame_us);
        return;
    }
}

void HayesModem::command_byte(uint8_t byte, int64_t at, int64_t frame_us)
{
    char c = (char)(byte & 0x7F);
    if (echo_allowed_ && echo_) send(std::string(1, (char)byte), at, frame_us);
    if (!in_command_) {
        if (prev_a_ && upper(c) == 'T') {
            in_command_ = true;
            command_.clear();
        }
        prev_a_ = upper(c) == 'A';
        return;
    }
    if (c == (char)registers_[3]) {
        in_command_ = false;
        prev_a_ = false;
        execute(at, frame_us);
    } else if (c == (char)registers_[5]) {
        if (!command_.empty()) command_.pop_back();
    } else if (command_.size() <= MAX_COMMAND) {
        command_ += c;
    }
}

// Connected: every byte goes to the far end. Three escape characters with a guard time of
// silence before, between and after them take the modem to command mode, the call held.
void HayesModem::data_byte(uint8_t byte, int64_t at)
{
    if (call_) call_->send(&byte, 1);
    const bool escape = registers_[2] < 128 && (byte & 0x7F) == registers_[2];
    if (escape && pluses_ == 0 && at - last_data_ >= guard_us()) {
        pluses_ = 1;
        last_plus_ = at;
    } else if (escape && pluses_ > 0 && pluses_ < 3 && at - last_plus_ <= guard_us()) {
        ++pluses_;
        last_plus_ = at;
    } else {
        pluses_ = 0;
        last_data_ = at;
    }
}

int64_t HayesModem::escape_due() const
{
    return mode_ == Mode::online && pluses_ == 3 ? last_plus_ + guard_us() : NEVER;
}

void HayesModem::result(int code, int64_t at, int64_t frame_us)
{
    if (code == RESULT_NONE || silent_) return;
    if (!fixed_reply_.empty()) {
        send(fixed_reply_, at, frame_us);
        return;
    }
    if (quiet_) return;
    // Below X4 some answers are told apart less finely, as NO CARRIER.
    if ((code == RESULT_NO_DIALTONE && extended_ < 2) ||
        ((code == RESULT_BUSY || code == RESULT_NO_ANSWER) && extended_ < 3)) {
        code = RESULT_NO_CARRIER;
    }
    const bool with_speed = code == RESULT_CONNECT && extended_ > 0;
    std::string cr(1, (char)registers_[3]), lf(1, (char)registers_[4]);
    if (verbose_) {
        std::string word = result_word(code);
        if (with_speed) word += " " + std::to_string(speed_);
        send(cr + lf + word + cr + lf, at, frame_us);
    } else {
        send(std::to_string(with_speed ? connect_number(speed_) : code) + cr, at, frame_us);
    }
}

void HayesModem::dial(const std::string &number, int64_t at)
{
    call_ = remote_;
    mode_ = Mode::dialling;
    dial_started_ = at;
    poll_due_ = at;
    call_->dial(number);
}

void HayesModem::connect(int64_t at, int64_t frame_us)
{
    mode_ = Mode::online;
    carrier_ = true;
    carrier_drop_ = NEVER;
    far_end_dry_ = true;
    pluses_ = 0;
    last_data_ = at;
    result(RESULT_CONNECT, at, frame_us);
}

void HayesModem::end_call()
{
    if (call_) {
        call_->hangup();
        call_.reset();
    }
    mode_ = Mode::command;
    carrier_ = false;
    carrier_drop_ = NEVER;
    pluses_ = 0;
}

void HayesModem::execute(int64_t at, int64_t frame_us)
{
    if (command_.size() > MAX_COMMAND) {
        result(RESULT_ERROR, at, frame_us);
        return;
    }
    std::string info;
    size_t i = 0;
    auto skip_blanks = [&] { while (i < command_.size() && command_[i] == ' ') ++i; };
    auto number = [&](int &n) {
        skip_blanks();
        n = 0;
        bool any = false;
        while (i < command_.size() && command_[i] >= '0' && command_[i] <= '9') {
            if (n < 1000) n = n * 10 + (command_[i] - '0');
            ++i;
            any = true;
        }
        return any;
    };
    const bool held = mode_ == Mode::online_command;
    int code = RESULT_OK;
    while (code == RESULT_OK) {
        skip_blanks();
        if (i >= command_.size()) break;
        char command = upper(command_[i++]);
        int n = 0;
        switch (command) {
        case 'E': number(n); if (n > 1) code = RESULT_ERROR; else echo_ = n == 1; break;
        case 'Q': number(n); if (n > 1) code = RESULT_ERROR; else quiet_ = n == 1; break;
        case 'V': number(n); if (n > 1) code = RESULT_ERROR; else verbose_ = n == 1; break;
        case 'H':
            number(n);
            if (n > 1) code = RESULT_ERROR;
            else if (n == 0 && call_) end_call();
            break;
        case 'M': case 'L': number(n); if (n > 3) code = RESULT_ERROR; break;
        case 'X': number(n); if (n > 4) code = RESULT_ERROR; else extended_ = n; break;
        case 'Z': number(n); end_call(); reset_settings(); i = command_.size(); break;
        case 'D': {
            if (held) { code = RESULT_ERROR; break; }
            if (!remote_) { code = RESULT_NO_CARRIER; break; }
            // The rest of the line is the number; a leading T or P only says how to dial it.
            skip_blanks();
            if (i < command_.size() && (upper(command_[i]) == 'T' || upper(command_[i]) == 'P')) ++i;
            skip_blanks();
            dial(command_.substr(i), at);
            i = command_.size();
            code = RESULT_NONE;
            break;
        }
        case 'A': code = RESULT_NO_CARRIER; break;
        case 'O':
            number(n);
            if (!held) { code = RESULT_ERROR; break; }
            mode_ = Mode::online;
            pluses_ = 0;
            last_data_ = at;
            code = RESULT_CONNECT;
            break;
        case '&': {
            char sub = i < command_.size() ? upper(command_[i++]) : '\0';
            number(n);
            if (sub == 'F' && n == 0) reset_settings();
            else if (sub == 'D' && n <= 3) dtr_mode_ = n;
            else if (sub == 'C' && n <= 1) dcd_mode_ = n;
            else code = RESULT_ERROR;
            break;
        }
        case 'S': {
            int reg = 0;
            if (!number(reg) || reg >= 32) { code = RESULT_ERROR; break; }
            skip_blanks();
            if (i < command_.size() && command_[i] == '=') {
                ++i;
                int value = 0;
                number(value);
                if (value > 255) code = RESULT_ERROR;
                else registers_[reg] = (uint8_t)value;
            } else if (i < command_.size() && command_[i] == '?') {
                ++i;
                char text[8];
                snprintf(text, sizeof text, "%03u", registers_[reg]);
                info += std::string("\r\n") + text + "\r\n";
            } else {
                code = RESULT_ERROR;
            }
            break;
        }
        default: code = RESULT_ERROR; break;
        }
    }
    if (code == RESULT_OK && !info.empty() && fixed_reply_.empty() && !silent_ && !quiet_) send(info, at, frame_us);
    result(code, at, frame_us);
}

void HayesModem::set_dtr(bool on, int64_t at)
{
    const bool dropped = dtr_ && !on;
    dtr_ = on;
    // A command line cut short is forgotten with DTR, never carried out later.
    if (dropped && (dtr_mode_ >= 1)) {
        in_command_ = false;
        prev_a_ = false;
        command_.clear();
    }
    if (!dropped || !call_) return;
    if (dtr_mode_ >= 2) {
        end_call();
        result(RESULT_NO_CARRIER, at, frame_us_);
    } else if (dtr_mode_ == 1 && mode_ == Mode::online) {
        mode_ = Mode::online_command;
        pluses_ = 0;
    }
}

void HayesModem::set_control(uint8_t lcr, uint8_t outputs)
{
    (void)lcr;
    rts_ = (outputs & MCR_RTS) != 0;
}

void HayesModem::poll_remote(int64_t now, int64_t frame_us)
{
    if (now < poll_due_ || !call_) return;
    poll_due_ = now + (frame_us < POLL_US ? frame_us : POLL_US);
    if (mode_ == Mode::dialling) {
        switch (call_->state()) {
        case VpcRemote::State::dialling: return;
        case VpcRemote::State::connected: connect(now, frame_us); return;
        case VpcRemote::State::busy: end_call(); result(RESULT_BUSY, now, frame_us); return;
        case VpcRemote::State::no_answer: end_call(); result(RESULT_NO_ANSWER, now, frame_us); return;
        case VpcRemote::State::no_dialtone: end_call(); result(RESULT_NO_DIALTONE, now, frame_us); return;
        case VpcRemote::State::error: end_call(); result(RESULT_ERROR, now, frame_us); return;
        default: end_call(); result(RESULT_NO_CARRIER, now, frame_us); return;
        }
    }
    // Held in command mode after +++, the far end's bytes wait where they are.
    if (mode_ == Mode::online_command) {
        if (call_->state() != VpcRemote::State::connected) {
            end_call();
            result(RESULT_NO_CARRIER, now, frame_us);
        }
        return;
    }
    if (carrier_drop_ != NEVER) return;
    size_t room = out_.size() < DATA_BUFFER ? DATA_BUFFER - out_.size() : 0;
    size_t got = 0;
    if (room > 0) {
        uint8_t buf[DATA_BUFFER];
        got = call_->receive(buf, room);
        // Bytes that follow the ones before without the far end having run dry keep the
        // line's time, also when that is past (the host or the program was held up): they
        // catch up.
        const int64_t earliest = far_end_dry_ ? now : now - CATCH_UP_US;
        for (size_t k = 0; k < got && k < room; ++k) {
            int64_t start = earliest > line_free_ ? earliest : line_free_;
            line_free_ = start + frame_us;
            out_.push_back(Outgoing{buf[k], line_free_});
        }
        far_end_dry_ = got == 0;
    }
    if (dcd_drops_at_close_ && carrier_ && call_->state() != VpcRemote::State::connected) carrier_ = false;
    // The carrier goes a character time after the far end's last byte is out.
    if (got == 0 && room > 0 && call_->state() != VpcRemote::State::connected) {
        carrier_drop_ = (now > line_free_ ? now : line_free_) + frame_us;
    }
}

void HayesModem::advance(int64_t now, int64_t frame_us, int32_t speed)
{
    if (floods_) return;
    frame_us_ = frame_us;
    speed_ = speed;
    if (mode_ == Mode::command) return;
    if (mode_ == Mode::dialling && now - dial_started_ >= (int64_t)registers_[7] * 1000000) {
        const int64_t at = dial_started_ + (int64_t)registers_[7] * 1000000;
        end_call();
        result(RESULT_NO_ANSWER, at, frame_us);
        return;
    }
    if (escape_due() <= now) {
        const int64_t at = escape_due();
        mode_ = Mode::online_command;
        pluses_ = 0;
        in_command_ = false;
        prev_a_ = false;
        result(RESULT_OK, at, frame_us);
    }
    if (carrier_drop_ <= now) {
        const int64_t at = carrier_drop_;
        end_call();
        result(RESULT_NO_CARRIER, at, frame_us);
        return;
    }
    poll_remote(now, frame_us);
}

int64_t HayesModem::next_event(int64_t frame_us)
{
    int64_t t = next_time(frame_us);
    if (mode_ == Mode::dialling) {
        const int64_t deadline = dial_started_ + (int64_t)registers_[7] * 1000000;
        if (deadline < t) t = deadline;
    }
    if (escape_due() < t) t = escape_due();
    if (carrier_drop_ < t) t = carrier_drop_;
    return t;
}

int64_t HayesModem::next_time(int64_t frame_us)
{
    if (floods_) {
        if (flood_next_ == NEVER) flood_next_ = frame_us;
        flood_frame_ = frame_us;
        return flood_next_;
    }
    return out_.empty() ? NEVER : out_.front().done;
}

uint8_t HayesModem::take()
{
    if (floods_) {
        flood_next_ += flood_frame_;
        return flood_count_++;
    }
    if (out_.empty()) return 0;
    uint8_t b = out_.front().byte;
    out_.pop_front();
    return b;
}

std::unique_ptr<LineDevice> make_line_device(const VpcSerialPort &port)
{
    switch (port.line) {
    case VpcLineDevice::hayes_modem: return std::unique_ptr<LineDevice>(new HayesModem(port));
    case VpcLineDevice::serial_mouse: return std::unique_ptr<LineDevice>(new SerialMouse());
    default: return std::unique_ptr<LineDevice>(new LineDevice());
    }
}

}  // namespace vpcx
