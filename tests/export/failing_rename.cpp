// Preloaded into a program: giving a staged file the name KZ_FAIL_RENAME_TO fails with EIO,
// as on a disk that fails in the middle of an export's commit. Every other rename is done.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace

extern "C" int rename(const char *from, const char *to) noexcept
{
    typedef int (*Real)(const char *, const char *);
    static Real real = (Real)dlsym(RTLD_NEXT, "rename");
    const char *name = getenv("KZ_FAIL_RENAME_TO");
    if (name != nullptr && from != nullptr && to != nullptr && strcmp(base_name(to), name) == 0 &&
        strcmp(base_name(from), name) == 0) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}
