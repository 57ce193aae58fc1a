/*
 * Maps a picture's name to its enum value, leaving the output unchanged on failure.
 */
#include "pc/picture/picture_choice.h"

bool picture_named(const std::string &name, Picture &picture)
{
    if (name == "pc") {
        picture = Picture::pc;
    } else if (name == "videotex") {
        picture = Picture::videotex;
    } else {
        return false;
    }
    return true;
}
