#include "pc/export/console_font.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

#include <vector>

#include "pc/texts/catalogue.h"

namespace {

bool read_all(const char *path, std::vector<uint8_t> &bytes)
{
    gzFile f = gzopen(path, "rb");
    if (f == nullptr) return false;
    uint8_t buf[8192];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

bool console_font_load(const char *path, ConsoleFont &font, std::string &error)
{
    std::vector<uint8_t> bytes;
    struct stat st;
    if (stat(path, &st) != 0 && errno == ENOENT) {
        error = formatted(TR("Het lettertype %s ontbreekt: installeer het pakket %s (apt install %s)"), path,
                          CONSOLE_FONT_PACKAGE, CONSOLE_FONT_PACKAGE);
        return false;
    }
    if (!read_all(path, bytes)) {
        error = formatted(TR("Kan het lettertype %s niet lezen"), path);
        return false;
    }
    size_t header = 0, glyph_bytes = 0, count = 0, width = 8, height = 0;
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        header = 4;
        glyph_bytes = height = bytes[3];
        count = (bytes[2] & 0x01) ? 512 : 256;
    } else if (bytes.size() >= 32 && le32(&bytes[0]) == 0x864AB572u) {
        header = le32(&bytes[8]);
        count = le32(&bytes[16]);
        glyph_bytes = le32(&bytes[20]);
        height = le32(&bytes[24]);
        width = le32(&bytes[28]);
    }
    if (width != GLYPH_WIDTH || height != GLYPH_HEIGHT || glyph_bytes != GLYPH_HEIGHT || count < 256 ||
        bytes.size() < header + 256 * glyph_bytes) {
        error = formatted(TR("Het lettertype %s is geen PSF-lettertype van 8 x 16 met 256 tekens"), path);
        return false;
    }
    memcpy(font.glyphs, &bytes[header], sizeof font.glyphs);
    return true;
}
