#include "pc/texts/message_text.h"

#include <errno.h>
#include <unistd.h>

#include "common/shown_text.h"

namespace {

// The length of the UTF-8 character at s[i] and its code point; 0 when none starts there.
size_t utf8_character(const std::string &s, size_t i, unsigned &code)
{
    const unsigned char b = (unsigned char)s[i];
    size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    code = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const unsigned char c = (unsigned char)s[i + k];
        if ((c & 0xC0) != 0x80) return 0;
        code = code << 6 | (c & 0x3F);
    }
    return len;
}

}  // namespace

std::string without_controls(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = (unsigned char)text[i];
        unsigned code = 0;
        const size_t len = b >= 0x80 ? utf8_character(text, i, code) : 0;
        if (len > 0) {
            if (code >= 0x80 && code <= 0x9F) {
                out += '?';
            } else {
                out.append(text, i, len);
            }
            i += len;
            continue;
        }
        out += b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F) ? '?' : (char)b;
        ++i;
    }
    return out;
}

std::string message_text(const std::string &text, FILE *stream)
{
    return isatty(fileno(stream)) ? without_controls(text) : text;
}

const char *resource_shortage(int error)
{
    switch (error) {
    case EMFILE: return TR("dit programma heeft te veel bestanden open");
    case ENFILE: return TR("het systeem heeft te veel bestanden open");
    case ENOMEM: return TR("er is geen geheugen meer");
    default: return nullptr;
    }
}

void print_unknown_file(const std::string &name)
{
    printf(TR("Onbekend bestand %s\n"), message_text(name, stdout).c_str());
}
