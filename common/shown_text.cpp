#include "common/shown_text.h"

#ifdef KZ_TEXT_LOOKUP

namespace {

TextLookup text_lookup = nullptr;

}  // namespace

void use_text_lookup(TextLookup lookup)
{
    text_lookup = lookup;
}

const char *shown_text(const char *text)
{
    return text_lookup != nullptr ? text_lookup(text) : text;
}

#endif
