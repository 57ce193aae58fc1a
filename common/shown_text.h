// The words a user reads are written in Dutch. Where the platform speaks the user's language
// (the Linux programs) it hands the modules its lookup, and TR gives a text in that language;
// the DOS programs show the texts as written and compile no lookup at all.
// TR_MARK marks a text kept in a table, for the catalogue; TR(pointer) gives it where shown.
#ifndef COMMON_SHOWN_TEXT_H
#define COMMON_SHOWN_TEXT_H

#define TR_MARK(text) text

#ifdef KZ_TEXT_LOOKUP

typedef const char *(*TextLookup)(const char *text);

// nullptr: the texts as written.
void use_text_lookup(TextLookup lookup);

// The text in the user's language. format_arg: a printf format stays checked through it.
__attribute__((format_arg(1))) const char *shown_text(const char *text);

#define TR(text) shown_text(text)

#else

#define TR(text) (text)

#endif

#endif
