// The machine description in text form, as the host build takes it from its setting.
#include <stdlib.h>

#include "pc/virtual/vpc.h"

namespace {

const char *(*text_lookup)(const char *) = nullptr;

// A description's fault in the words of the user's language, where the host handed a
// lookup; TR marks the texts for the catalogue, as it does in the programs.
const char *machine_text(const char *text)
{
    return text_lookup != nullptr ? text_lookup(text) : text;
}
#define TR(text) machine_text(text)

}  // namespace

void vpc_use_text_lookup(const char *(*lookup)(const char *))
{
    text_lookup = lookup;
}

namespace {

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

// Splits at `separator` outside double quotes; false on an aanhalingsteken niet gesloten.
bool split(const std::string &text, bool (*is_separator)(char), std::vector<std::string> &parts)
{
    std::string part;
    bool quoted = false, escaped = false, any = false;
    for (char c : text) {
        if (quoted) {
            part += c;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') quoted = false;
        } else if (is_separator(c)) {
            if (any) parts.push_back(part);
            part.clear();
            any = false;
        } else {
            part += c;
            any = true;
            if (c == '"') quoted = true;
        }
    }
    if (any) parts.push_back(part);
    return !quoted;
}

// A "#" outside double quotes begins a comment, which runs to the end of its line.
std::string without_comments(const std::string &text)
{
    std::string out;
    bool quoted = false, escaped = false, comment = false;
    for (char c : text) {
        if (comment) {
            if (c != '\n') continue;
            comment = false;
        } else if (quoted) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') quoted = false;
        } else if (c == '#') {
            comment = true;
            continue;
        } else if (c == '"') {
            quoted = true;
        }
        out += c;
    }
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_comma(char c) { return c == ','; }

// A decimal number, all of `s`.
bool number(const std::string &s, long low, long high, long &value, int base = 10)
{
    if (s.empty()) return false;
    char *end = nullptr;
    value = strtol(s.c_str(), &end, base);
    return *end == '\0' && value >= low && value <= high && s[0] != '-' && s[0] != '+';
}

bool irq_value(const std::string &option, long low, long high, int &irq)
{
    long v = 0;
    if (option.compare(0, 3, "IRQ") != 0 || !number(option.substr(3), low, high, v)) return false;
    irq = (int)v;
    return true;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "bytes" with \r \n \\ \" \xHH.
bool quoted_bytes(const std::string &s, std::string &bytes)
{
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    bytes.clear();
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++i + 1 > s.size() - 1) return false;
        switch (s[i]) {
        case 'r': bytes += '\r'; break;
        case 'n': bytes += '\n'; break;
        case '\\': bytes += '\\'; break;
        case '"': bytes += '"'; break;
        case 'x': {
            if (i + 3 > s.size() - 1) return false;
            int h = hex_digit(s[i + 1]), l = hex_digit(s[i + 2]);
            if (h < 0 || l < 0) return false;
            bytes += (char)(h * 16 + l);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

bool parse_port(int n, const std::string &value, VpcSerialPort &port, std::string &error)
{
    std::vector<std::string> options;
    split(value, is_comma, options);
    std::string where = "COM" + std::to_string(n) + ": ";
    if (options.empty()) {
        error = where + TR("geen UART-soort opgegeven");
        return false;
    }
    VpcSerialPort p;
    std::string kind = upper(options[0]);
    if (kind == "NONE") {
        if (options.size() > 1) {
            error = where + TR("een lege poort heeft geen opties");
            return false;
        }
        port = p;
        return true;
    }
    if (kind == "8250") p.kind = VpcUartKind::u8250;
    else if (kind == "16450") p.kind = VpcUartKind::u16450;
    else if (kind == "16550") p.kind = VpcUartKind::u16550;
    else if (kind == "16550A") p.kind = VpcUartKind::u16550a;
    else {
        error = where + TR("onbekende UART-soort") + " \"" + options[0] + "\" (NONE, 8250, 16450, 16550, 16550A)";
        return false;
    }
    p.irq = n % 2 == 1 ? 4 : 3;
    for (size_t i = 1; i < options.size(); ++i) {
        const std::string &raw = options[i];
        std::string o = upper(raw);
        long v = 0;
        if (o.compare(0, 3, "IRQ") == 0) {
            if (!irq_value(o, 2, 7, p.irq)) {
                error = where + "\"" + raw + "\": " + TR("de IRQ moet 2 tot en met 7 zijn");
                return false;
            }
        } else if (o == "NOIRQ") p.irq = -1;
        else if (o == "MODEM") p.line = VpcLineDevice::hayes_modem;
        else if (o == "MOUSE") p.line = VpcLineDevice::serial_mouse;
        else if (o == "NOTHING") p.line = VpcLineDevice::nothing;
        else if (o == "STUCK") p.transmitter_stuck = true;
        else if (o == "FLOODS") p.modem_floods = true;
        else if (o == "SPURIOUS") p.spurious_irq = true;
        else if (o == "FAILSECOND") p.fails_second_presence_test = true;
        else if (o == "NOECHO") p.modem_echo = false;
        else if (o == "FIFO01") {
            // It changes how a 16550 (not A) reads its FIFO bits; on another kind it would do nothing.
            if (p.kind != VpcUartKind::u16550) {
                error = where + "\"" + raw + "\" " + TR("kan alleen bij een 16550");
                return false;
            }
            p.fifo_bits_01 = true;
        }
        else if (o.compare(0, 4, "DIV=") == 0) {
            if (!number(o.substr(4), 0, 65535, v)) {
                error = where + "\"" + raw + "\": " + TR("de deler moet 0 tot en met 65535 zijn");
                return false;
            }
            p.divisor = (uint16_t)v;
        } else if (o.compare(0, 4, "LCR=") == 0) {
            if (o.size() > 6 || !number(o.substr(4), 0, 255, v, 16)) {
                error = where + "\"" + raw + "\": " + TR("LCR vraagt twee hexadecimale cijfers");
                return false;
            }
            p.lcr = (uint8_t)v;
        } else if (o.compare(0, 4, "SCR=") == 0) {
            if (p.kind != VpcUartKind::u8250) {
                error = where + "\"" + raw + "\": " + TR("SCR= geldt alleen voor een 8250 (de andere soorten hebben een kladregister)");
                return false;
            }
            if (o.size() > 6 || !number(o.substr(4), 0, 255, v, 16)) {
                error = where + "\"" + raw + "\": " + TR("SCR vraagt twee hexadecimale cijfers");
                return false;
            }
            p.scratch_8250 = (uint8_t)v;
        } else if (o.compare(0, 6, "REPLY=") == 0) {
            if (!quoted_bytes(raw.substr(6), p.modem_reply)) {
                error = where + "\"" + raw + "\": " + TR("het antwoord is een tekst tussen aanhalingstekens (met \\r \\n \\\\ \\\" \\xHH)");
                return false;
            }
            p.modem_silent = p.modem_reply.empty();
        } else {
            error = where + TR("onbekende optie") + " \"" + raw + "\"";
            return false;
        }
    }
    port = p;
    return true;
}

bool parse_mouse(const std::string &value, VpcMouseDriver &mouse, std::string &error)
{
    std::vector<std::string> options;
    split(value, is_comma, options);
    VpcMouseDriver m;
    if (options.size() == 1 && upper(options[0]) == "NONE") {
        mouse = m;
        return true;
    }
    m.resident = true;
    if (options.empty() || !irq_value(upper(options[0]), 0, 15, m.irq)) {
        error = "MOUSE: \"" + value + "\": " + TR("NONE, of IRQ0 tot en met IRQ15, eventueel gevolgd door NO21, NO24 of SILENT");
        return false;
    }
    for (size_t i = 1; i < options.size(); ++i) {
        std::string o = upper(options[i]);
        if (o == "NO21") m.variant = VpcMouseVariant::no_function_21h;
        else if (o == "NO24") m.variant = VpcMouseVariant::no_function_24h;
        else if (o == "SILENT") m.variant = VpcMouseVariant::answers_nothing;
        else {
            error = std::string("MOUSE: ") + TR("onbekende optie") + " \"" + options[i] + "\"";
            return false;
        }
    }
    mouse = m;
    return true;
}

bool parse_pulses(const std::string &value, std::vector<int> &irqs, std::string &error)
{
    std::vector<std::string> options;
    split(value, is_comma, options);
    irqs.clear();
    if (options.size() == 1 && upper(options[0]) == "NONE") return true;
    if (options.empty()) {
        error = std::string("PULSE: ") + TR("geen IRQ opgegeven");
        return false;
    }
    for (const std::string &o : options) {
        int irq = 0;
        if (!irq_value(upper(o), 2, 7, irq)) {
            error = "PULSE: \"" + o + "\": " + TR("de IRQ moet 2 tot en met 7 zijn");
            return false;
        }
        irqs.push_back(irq);
    }
    return true;
}

}  // namespace

bool vpc_parse_machine(const std::string &text, VpcMachine &machine, std::string &error)
{
    // A NUL would end the text wherever it is read as a C string.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        error = TR("een NUL-byte op positie") + (" " + std::to_string(nul + 1));
        return false;
    }
    std::vector<std::string> items;
    if (!split(without_comments(text), is_blank, items)) {
        error = TR("aanhalingsteken niet gesloten");
        return false;
    }
    VpcMachine m = machine;
    for (const std::string &item : items) {
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "\"" + item + "\": " + TR("een onderdeel heeft de vorm NAAM=WAARDE");
            return false;
        }
        std::string name = upper(item.substr(0, eq));
        std::string value = item.substr(eq + 1);
        bool ok;
        if (name.size() == 4 && name.compare(0, 3, "COM") == 0 && name[3] >= '1' && name[3] <= '4') {
            int n = name[3] - '0';
            ok = parse_port(n, value, m.com[n - 1], error);
        } else if (name == "MOUSE") {
            ok = parse_mouse(value, m.mouse, error);
        } else if (name == "PULSE") {
            ok = parse_pulses(value, m.pulsed_irqs, error);
        } else if (name == "TIME") {
            std::string v = upper(value);
            ok = v == "VIRTUAL" || v == "REAL";
            if (ok) m.real_time = v == "REAL";
            else error = "TIME: \"" + value + "\": " + TR("VIRTUAL of REAL");
        } else {
            error = TR("onbekend onderdeel") + (" \"" + item.substr(0, eq) + "\" (") + TR("COM1 tot en met COM4, MOUSE, PULSE, TIME") + ")";
            ok = false;
        }
        if (!ok) return false;
    }
    machine = m;
    return true;
}
