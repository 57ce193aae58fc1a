// What a failed system call means, in Dutch, for the Linux fronts' messages.
#ifndef PC_TEXTS_ERROR_TEXT_H
#define PC_TEXTS_ERROR_TEXT_H

#include <string>

// The common errno values in Dutch; any other as the C library words it.
std::string error_text(int error);

#endif
