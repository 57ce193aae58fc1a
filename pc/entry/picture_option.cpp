#include "pc/entry/picture_option.h"

#include <stdio.h>

#include "pc/texts/catalogue.h"
#include "pc/texts/message_text.h"

bool picture_option(const FrontCommandLine &front, const char *program, Picture &picture)
{
    picture = Picture::pc;
    const FrontOption *option = front.find("--picture");
    if (option == nullptr) return true;
    if (option->has_value && picture_named(option->value, picture)) return true;
    fprintf(stderr, TR("%s: --picture=%s is geen beeld: pc of videotex (zie %s --help)\n"), program,
            option->has_value ? message_text(option->value, stderr).c_str() : "", program);
    return false;
}
