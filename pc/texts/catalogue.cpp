#include "pc/texts/catalogue.h"

#include <libintl.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

bool translated = false;

const char *catalogue_text(const char *text)
{
    return dgettext(KZ_TEXT_DOMAIN, text);
}

bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Beside the program in a build tree, the installed tree it was copied into (wherever its
// prefix lies), or where it was configured to be installed.
std::string catalogue_directory()
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, (size_t)n);
        dir.erase(dir.rfind('/') + 1);
        if (is_directory(dir + "share/locale")) return dir + "share/locale";
        if (is_directory(dir + KZ_LOCALE_DIR_FROM_BIN)) return dir + KZ_LOCALE_DIR_FROM_BIN;
    }
    return KZ_LOCALE_DIR;
}

}  // namespace

void texts_start()
{
    // Only the messages' category: numbers, character classes and collation stay as today.
    setlocale(LC_MESSAGES, "");
    bindtextdomain(KZ_TEXT_DOMAIN, catalogue_directory().c_str());
    // The empty text gives the catalogue's header when one was found for the language.
    translated = *dgettext(KZ_TEXT_DOMAIN, "") != '\0';
    if (!translated) {
        // strerror and the like say what they say without a locale, as they always did.
        setlocale(LC_MESSAGES, "C");
        return;
    }
    use_text_lookup(catalogue_text);
}

const char *tr_plural(const char *one, const char *more, unsigned long n)
{
    // Dutch counts as English does: one, and every other number.
    if (!translated) return n == 1 ? one : more;
    return dngettext(KZ_TEXT_DOMAIN, one, more, n);
}

bool texts_translated()
{
    return translated;
}
