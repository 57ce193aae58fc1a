// A name or setting inside a message of the Linux programs, as the stream the message goes
// to may show it: on a terminal its control characters (which could move the cursor, clear
// the screen or retitle the window) become "?"; a redirected message keeps every byte.
#ifndef PC_TEXTS_MESSAGE_TEXT_H
#define PC_TEXTS_MESSAGE_TEXT_H

#include <stdio.h>

#include <string>

// The text with C0 controls, DEL and C1 controls (U+0080-U+009F in UTF-8, or the bytes
// 0x80-0x9F outside a UTF-8 character, as 8-bit character sets have them) as "?".
std::string without_controls(const std::string &text);

// without_controls(text) when stream is a terminal, else text as it is.
std::string message_text(const std::string &text, FILE *stream);

// PAGINO's own answer to a log it cannot open, "Onbekend bestand NAME", on standard output,
// for a Linux front that comes to the file before the program does.
void print_unknown_file(const std::string &name);

// For an error number that means the system ran out of something (descriptors, memory),
// that cause in a message's words; nullptr for any other.
const char *resource_shortage(int error);

#endif
