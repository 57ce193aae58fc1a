// The devices on the serial lines.
#include "pc/virtual/modem_model.h"

#include <stdio.h>

namespace vpcx {

namespace {

constexpr size_t MAX_COMMAND = 40;   // longer command lines are refused with ERROR

enum { RESULT_OK = 0, RESULT_NO_CARRIER = 3, RESULT_ERROR = 4 };

const char *result_word(int code)
{
    switch (code) {
    case RESULT_OK: return "OK";
    case RESULT_NO_CARRIER: return "NO CARRIER";
    default: return "ERROR";
    }
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

}  // namespace

HayesModem::HayesModem(const VpcSerialPort &port)
    : echo_allowed_(port.modem_echo), silent_(port.modem_silent), fixed_reply_(port.modem_reply),
      floods_(port.modem_floods)
{
    reset_settings();
}

void HayesModem::reset_settings()
{
    echo_ = true;
    quiet_ = false;
    verbose_ = true;
    for (uint8_t &r : registers_) r = 0;
    registers_[2] = '+';
    registers_[3] = '\r';
    registers_[4] = '\n';
    registers_[5] = 8;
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
    char c = (char)(byte & 0x7F);
    if (echo_allowed_ && echo_) send(std::string(1, (char)byte), at, frame_us);
    if (!in_command_) {
        if (prev_a_ && upper(c) == 'T') {
            in_command_ = true;
            line_.clear();
        }
        prev_a_ = upper(c) == 'A';
        return;
    }
    if (c == (char)registers_[3]) {
        in_command_ = false;
        prev_a_ = false;
        execute(at, frame_us);
    } else if (c == (char)registers_[5]) {
        if (!line_.empty()) line_.pop_back();
    } else if (line_.size() <= MAX_COMMAND) {
        line_ += c;
    }
}

void HayesModem::result(int code, int64_t at, int64_t frame_us)
{
    if (silent_) return;
    if (!fixed_reply_.empty()) {
        send(fixed_reply_, at, frame_us);
        return;
    }
    if (quiet_) return;
    std::string cr(1, (char)registers_[3]), lf(1, (char)registers_[4]);
    if (verbose_) {
        send(cr + lf + result_word(code) + cr + lf, at, frame_us);
    } else {
        send(std::to_string(code) + cr, at, frame_us);
    }
}

void HayesModem::execute(int64_t at, int64_t frame_us)
{
    if (line_.size() > MAX_COMMAND) {
        result(RESULT_ERROR, at, frame_us);
        return;
    }
    std::string info;
    size_t i = 0;
    auto skip_blanks = [&] { while (i < line_.size() && line_[i] == ' ') ++i; };
    auto number = [&](int &n) {
        skip_blanks();
        n = 0;
        bool any = false;
        while (i < line_.size() && line_[i] >= '0' && line_[i] <= '9') {
            if (n < 1000) n = n * 10 + (line_[i] - '0');
            ++i;
            any = true;
        }
        return any;
    };
    int code = RESULT_OK;
    while (code == RESULT_OK) {
        skip_blanks();
        if (i >= line_.size()) break;
        char command = upper(line_[i++]);
        int n = 0;
        switch (command) {
        case 'E': number(n); if (n > 1) code = RESULT_ERROR; else echo_ = n == 1; break;
        case 'Q': number(n); if (n > 1) code = RESULT_ERROR; else quiet_ = n == 1; break;
        case 'V': number(n); if (n > 1) code = RESULT_ERROR; else verbose_ = n == 1; break;
        case 'H': number(n); if (n > 1) code = RESULT_ERROR; break;
        case 'M': case 'L': number(n); if (n > 3) code = RESULT_ERROR; break;
        case 'X': number(n); if (n > 4) code = RESULT_ERROR; break;
        case 'Z': number(n); reset_settings(); i = line_.size(); break;
        case 'D': case 'A': code = RESULT_NO_CARRIER; break;
        case '&': {
            char sub = i < line_.size() ? upper(line_[i++]) : '\0';
            number(n);
            if (sub == 'F' && n == 0) reset_settings();
            else if (!((sub == 'C' && n <= 1) || (sub == 'D' && n <= 3))) code = RESULT_ERROR;
            break;
        }
        case 'S': {
            int reg = 0;
            if (!number(reg) || reg >= 32) { code = RESULT_ERROR; break; }
            skip_blanks();
            if (i < line_.size() && line_[i] == '=') {
                ++i;
                int value = 0;
                number(value);
                if (value > 255) code = RESULT_ERROR;
                else registers_[reg] = (uint8_t)value;
            } else if (i < line_.size() && line_[i] == '?') {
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
