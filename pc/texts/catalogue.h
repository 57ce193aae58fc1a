// The Linux programs speak the language the user's locale asks for (LC_ALL, LC_MESSAGES,
// LANG, LANGUAGE) where the catalogue has it, else the Dutch the texts are written in.
#ifndef PC_TEXTS_CATALOGUE_H
#define PC_TEXTS_CATALOGUE_H

#include "common/shown_text.h"
#include "pc/texts/formatted.h"

// First thing in main: finds the catalogue and hands the modules its lookup. Where it has
// nothing for the user's language, the C library's own messages stay as in the C locale.
void texts_start();

// The form of a text for the count n (one page, two pages), in the user's language.
__attribute__((format_arg(1), format_arg(2))) const char *tr_plural(const char *one, const char *more,
                                                                    unsigned long n);

// Whether the texts are shown in a language of the catalogue, not in Dutch.
bool texts_translated();

#endif
