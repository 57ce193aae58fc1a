// --picture=pc|videotex on a front's command line.
#ifndef PC_ENTRY_PICTURE_OPTION_H
#define PC_ENTRY_PICTURE_OPTION_H

#include "pc/entry/command_line.h"
#include "pc/picture/picture_choice.h"

// The picture the command line asks for (pc without the option). False, with a message on
// standard error, for a value that names none: the program then ends with status 1.
bool picture_option(const FrontCommandLine &front, const char *program, Picture &picture);

#endif
