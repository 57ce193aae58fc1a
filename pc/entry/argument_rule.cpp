#include "pc/entry/argument_rule.h"

#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

bool is_program_option(const char *argument)
{
    struct stat st;
    return argument[0] == '/' && strchr(argument + 1, '/') == nullptr && lstat(argument, &st) != 0;
}

bool path_relative_to_here(const char *path, std::string &relative)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) return false;
    const fs::path made = fs::relative(path, here, error);
    if (error || made.empty() || made.native()[0] == '/') return false;
    relative = made.native();
    return true;
}
