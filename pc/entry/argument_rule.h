// The one rule by which the Linux entry points tell a program's DOS-style options from the
// names of files, before the program sees its command line. On DOS no path begins with "/";
// on Linux a path from the root does, and the programs would read it as an option.
#ifndef PC_ENTRY_ARGUMENT_RULE_H
#define PC_ENTRY_ARGUMENT_RULE_H

#include <string>

// An argument beginning with "/" is an option unless it holds a second "/" or names an
// existing file or directory; any other argument is no option.
bool is_program_option(const char *argument);

// A path from the root as a program that reads every "/" argument as an option can take it:
// relative to the working directory. false, with `relative` untouched, when it has none.
bool path_relative_to_here(const char *path, std::string &relative);

#endif
