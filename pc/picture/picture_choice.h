// Which picture of the page a front draws: the PC's, as the programs draw it (the
// default), or the Videotex terminal's.
#ifndef PC_PICTURE_PICTURE_CHOICE_H
#define PC_PICTURE_PICTURE_CHOICE_H

#include <string>

enum class Picture { pc, videotex };

// "pc" or "videotex"; false for anything else.
bool picture_named(const std::string &name, Picture &picture);

#endif
